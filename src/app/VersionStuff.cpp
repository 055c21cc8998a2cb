#include "app/VersionStuff.h"

#include <QFile>

#include "app/modGlobal.h"

namespace ds {
namespace {

QString fourParts(uint32_t ms, uint32_t ls) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ms >> 16)
        .arg(ms & 0xFFFF)
        .arg(ls >> 16)
        .arg(ls & 0xFFFF);
}

QString flagsText(uint32_t f) {
    QString t;
    const std::pair<uint32_t, const char*> names[] = {{1, " Debug"},   {2, " PreRel"},
                                                      {4, " Patched"}, {8, " Private"},
                                                      {16, " Info"},   {32, " Special"}};
    for (const auto& [bit, name] : names)
        if (f & bit) t += QLatin1String(name);
    return t.isEmpty() ? t : t.mid(1);
}

QString osText(uint32_t os) {
    switch (os) {
        case 0x10001:
            return QStringLiteral("DOS-Win16");
        case 0x10004:
            return QStringLiteral("DOS-Win32");
        case 0x20002:
            return QStringLiteral("OS/2-16 PM-16");
        case 0x30003:
            return QStringLiteral("OS/2-16 PM-32");
        case 0x40004:
            return QStringLiteral("NT-Win32");
        default:
            return QStringLiteral("Unknown");
    }
}

QString typeText(uint32_t t) {
    switch (t) {
        case 1:
            return QStringLiteral("App");
        case 2:
            return QStringLiteral("DLL");
        case 3:
            return QStringLiteral("Driver");
        case 4:
            return QStringLiteral("Font");
        case 5:
            return QStringLiteral("VxD");
        case 7:
            return QStringLiteral("Lib");
        default:
            return QStringLiteral("Unknown");
    }
}

QString subtypeText(uint32_t type, uint32_t sub) {
    static const char* drivers[] = {"Unknown",     "Printer drv", "Keyboard drv", "Language drv",
                                    "Display drv", "Mouse drv",   "Network drv",  "System drv",
                                    "Installable", "Sound drv",   "Comm drv"};
    if (type != 3 || sub > 10) return QString();
    return QLatin1String(drivers[sub]);
}

uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}

}  // namespace

VersionRecord FormatVersionRecord(const FixedFileInfo& i) {
    VersionRecord r;
    r.strucVersion = QStringLiteral("%1.%2").arg(i.strucVersion >> 16).arg(i.strucVersion & 0xFFFF);
    r.fileVersion = fourParts(i.fileVersionMS, i.fileVersionLS);
    r.productVersion = fourParts(i.productVersionMS, i.productVersionLS);
    r.fileFlags = flagsText(i.fileFlags);
    r.fileOS = osText(i.fileOS);
    r.fileType = typeText(i.fileType);
    r.fileSubtype = subtypeText(i.fileType, i.fileSubtype);
    return r;
}

VersionRecord ReadVersionRecord(const QString& path) {
    QFile f(path);
    QByteArray data;
    if (f.open(QIODevice::ReadOnly)) data = f.readAll();
    const QByteArray marker("VS_VERSION_INFO\0", 16);
    const qsizetype at = data.indexOf(marker);
    if (at < 0) {
        MsgBox(QStringLiteral("不能获取主程序的版本信息"), MsgIcon::Information, MsgButtons::Ok,
               QStringLiteral("系统提示"));
        return {};
    }
    const qsizetype start = at + marker.size();
    if (data.size() < start + 13 * 4 || le32(data.constData() + start) != 0xFEEF04BD) {
        MsgBox(QStringLiteral("获取主程序的版本信息时出错"), MsgIcon::Information, MsgButtons::Ok,
               QStringLiteral("系统提示"));
        return {};
    }
    const char* p = data.constData() + start;
    FixedFileInfo i;
    uint32_t* fields[] = {&i.signature,     &i.strucVersion,     &i.fileVersionMS,
                          &i.fileVersionLS, &i.productVersionMS, &i.productVersionLS,
                          &i.fileFlagsMask, &i.fileFlags,        &i.fileOS,
                          &i.fileType,      &i.fileSubtype,      &i.fileDateMS,
                          &i.fileDateLS};
    for (int k = 0; k < 13; ++k) *fields[k] = le32(p + 4 * k);
    return FormatVersionRecord(i);
}

}  // namespace ds
