#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "servercfg/IniFile.h"
#include "servercfg/clsSvrConfig.h"
#include "support/FakeUserHost.h"

using namespace ds;

namespace {

class SvrConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings::useFile(dir.path() + "/settings.ini");
        clsSvrConfig::setDesktopFolder(dir.path() + "/Desktop");
        clsSvrConfig::setSystemFolder(dir.path() + "/etc");
    }
    void TearDown() override {
        clsSvrConfig::setDesktopFolder({});
        clsSvrConfig::setSystemFolder({});
        Settings::useFile({});
    }
    QByteArray read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    test::FakeUserHost host;
};

const QString kPortWarning = "通讯端口号必须为1～65535的整数\r\n\r\n原因:";
const QString kTimeoutWarning = "登录超时时间设置必须为10～300的整数\r\n\r\n原因:";

}  // namespace

TEST_F(SvrConfigTest, ValidatePortAndTimeout) {
    struct Case {
        const char* text;
        bool port;
        bool timeout;
    } cases[] = {
        {" 6080 ", true, false}, {"0", false, false},   {"65536", false, false},
        {"80.0", false, false},  {"abc", false, false}, {"", false, false},
        {"9", true, false},      {"10", true, true},    {"300", true, true},
        {"301", true, false},    {"-5", false, false},  {"65535", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clsSvrConfig::ValidatePort(c.text, false), c.port) << c.text;
        EXPECT_EQ(clsSvrConfig::ValidateTimeout(c.text, false), c.timeout) << c.text;
    }
    EXPECT_TRUE(host.messages.empty());

    EXPECT_FALSE(clsSvrConfig::ValidatePort("abc", true));
    EXPECT_FALSE(clsSvrConfig::ValidateTimeout("9", true));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, kPortWarning);
    EXPECT_EQ(host.messages[0].title, "系统警告");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(host.messages[1].text, kTimeoutWarning);
}

TEST_F(SvrConfigTest, InvalidTimeoutAssignmentWarnsButIsStored) {
    clsSvrConfig c;
    c.setClientTimeOut(5);
    EXPECT_EQ(c.ClientTimeOut(), 5);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, kTimeoutWarning);
}

TEST_F(SvrConfigTest, ListeningPortIsKeptInSettings) {
    EXPECT_EQ(clsSvrConfig::GetAppServerPort(), 6080);
    EXPECT_EQ(clsSvrConfig::SaveAppServerPort(" 7001 "), 7001);
    EXPECT_EQ(Settings::get("APPSTASEC", "ServerListenPort"), "7001");
    EXPECT_EQ(clsSvrConfig::GetAppServerPort(), 7001);
    EXPECT_EQ(clsSvrConfig::SaveAppServerPort("70000"), 0);
    EXPECT_EQ(host.last().text, kPortWarning);
    EXPECT_EQ(clsSvrConfig::GetAppServerPort(), 7001);
    Settings::set("APPSTASEC", "ServerListenPort", "junk");
    EXPECT_EQ(clsSvrConfig::GetAppServerPort(), 6080);
}

TEST_F(SvrConfigTest, PathsJoinFolderAndName) {
    EXPECT_EQ(clsSvrConfig::SvrCfgDesktopIniFilePath(), dir.path() + "/Desktop/岱衡服务器配置.ini");
    EXPECT_EQ(clsSvrConfig::SvrCfgSystemIniFilePath(), dir.path() + "/etc/ORVANE_Quarix_SVR.ini");
    clsSvrConfig::setSystemFolder("\\etc\\\\xdg\\");
    EXPECT_EQ(clsSvrConfig::SvrCfgSystemIniFilePath(), "/etc/xdg/ORVANE_Quarix_SVR.ini");
    clsSvrConfig::setDesktopFolder("/");  // a folder of one character gives no path
    EXPECT_EQ(clsSvrConfig::SvrCfgDesktopIniFilePath(), "");
}

TEST_F(SvrConfigTest, WrittenFileReadsBackWithRulesApplied) {
    clsSvrConfig c;
    c.setSvrName(" 总部服务器 ");
    c.setSvrIP(" 10.0.0.5 ");
    c.setSvrPort(7002);
    c.setClientTimeOut(20);
    c.setKeyID("secret-key");
    ASSERT_TRUE(c.WriteToIniFile("", true));  // blank: the desktop file
    const QString path = clsSvrConfig::SvrCfgDesktopIniFilePath();
    EXPECT_EQ(QString::fromUtf8(read(path)),
              "[Server]\r\nName=总部服务器\r\nIP=10.0.0.5\r\nPort=7002\r\nTimeout=30\r\nLLD=\r\n");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text,
              "请将本计算机Windows桌面上的文件“岱衡服务器配置.ini”复制到客户端\r\n"
              "计算机的Windows桌面，以便客户端启动时，自动连接至本服务器。");
    EXPECT_EQ(host.last().title, "系统提示");

    const auto r = clsSvrConfig::ReadFromIniFile();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->SvrName(), "总部服务器");
    EXPECT_EQ(r->SvrIP(), "10.0.0.5");
    EXPECT_EQ(r->SvrPort(), 7002);
    EXPECT_EQ(r->ClientTimeOut(), 30);
    EXPECT_EQ(r->KeyID(), "");
    EXPECT_EQ(r->DefaultDBName(), "ORVANE_Quarix");

    // Rewriting keeps other sections and comments of the file.
    write(path, "; note\r\n[Other]\r\nx=1\r\n[server]\r\nport = 1\r\nLLD=abc\r\n");
    ASSERT_TRUE(c.WriteToIniFile(path, false));
    const IniFile ini = IniFile::load(path);
    EXPECT_EQ(ini.value("Other", "x"), "1");
    EXPECT_EQ(ini.value("Server", "Port"), "7002");
    EXPECT_EQ(ini.value("Server", "LLD"), "");
    EXPECT_EQ(ini.lines().front(), "; note");
}

TEST_F(SvrConfigTest, ReadingAppliesDefaultsForBadValues) {
    const QString path = dir.path() + "/in.ini";
    EXPECT_EQ(clsSvrConfig::ReadFromIniFile(path), nullptr);

    struct Case {
        QByteArray port, timeout;
        int32_t wantPort;
        int16_t wantTimeout;
    } cases[] = {
        {"7003", "20", 7003, 20},  // a valid 20 stays 20 in memory
        {"0", "9", 6080, 30},       {"abc", "abc", 6080, 30},   {"", "", 6080, 30},
        {"65536", "301", 6080, 30}, {" 80.0 ", "300", 80, 300},  // whole numbers written with a
                                                                 // point are taken as numbers
    };
    for (const auto& c : cases) {
        write(path, "[Server]\nName=\"srv\"\nIP=1.2.3.4\nPort=" + c.port +
                        "\nTimeout=" + c.timeout + "\nLLD=k1\n");
        const auto r = clsSvrConfig::ReadFromIniFile(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->SvrPort(), c.wantPort) << c.port.constData();
        EXPECT_EQ(r->ClientTimeOut(), c.wantTimeout) << c.timeout.constData();
        EXPECT_EQ(r->SvrName(), "srv");
        EXPECT_EQ(r->KeyID(), "k1");
    }
    EXPECT_TRUE(host.messages.empty());  // reading never warns

    clsSvrConfig::SaveAppServerPort("7100");
    write(path, "[Server]\nPort=abc\n");
    EXPECT_EQ(clsSvrConfig::ReadFromIniFile(path)->SvrPort(), 7100);
}

TEST_F(SvrConfigTest, ReadsGbkAndUtf8Files) {
    const QString path = dir.path() + "/gbk.ini";
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    write(path, gbk.encode(QString("[Server]\r\nName=总部服务器\r\nPort=6081\r\n")));
    auto r = clsSvrConfig::ReadFromIniFile(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->SvrName(), "总部服务器");
    EXPECT_EQ(r->SvrPort(), 6081);

    write(path, "\xEF\xBB\xBF[Server]\r\nName=" + QString("分店").toUtf8() + "\r\n");
    EXPECT_EQ(clsSvrConfig::ReadFromIniFile(path)->SvrName(), "分店");
}

TEST_F(SvrConfigTest, ValuesCannotAddKeysAndWriteFailuresAreReported) {
    clsSvrConfig c;
    c.setSvrName("a\r\nLLD=injected");
    const QString path = dir.path() + "/x.ini";
    ASSERT_TRUE(c.WriteToIniFile(path, false));
    EXPECT_EQ(IniFile::load(path).value("Server", "LLD"), "");
    EXPECT_EQ(clsSvrConfig::ReadFromIniFile(path)->SvrName(), "a LLD=injected");

    write(dir.path() + "/file", "x");
    EXPECT_FALSE(c.WriteToIniFile(dir.path() + "/file/under/a/file.ini", false));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.last().text.startsWith("保存服务端配置文件失败\r\n\r\n原因:"));
    EXPECT_TRUE(host.last().text.contains("clsSvrConfig.WriteToIniFile"));
}

TEST_F(SvrConfigTest, QuotesAreDroppedOnlyInMatchingPairs) {
    const QString path = dir.path() + "/q.ini";
    struct Case {
        QByteArray raw;
        QString want;
    } cases[] = {
        {"'60'", "60"}, {"\"60\"", "60"}, {" ' 60 ' ", " 60 "}, {"'60\"", "'60\""},
        {"'", "'"},     {"''", ""},       {"'a'b'", "a'b"},     {"\"'x'\"", "'x'"},
    };
    for (const auto& c : cases) {
        write(path, "[Server]\r\nName=" + c.raw + "\r\n");
        EXPECT_EQ(IniFile::load(path).value("Server", "Name"), c.want) << c.raw.constData();
    }
    // The reader keeps the blanks inside the quotes; the configuration trims them after it.
    write(path,
          "[Server]\r\nTimeout='60'\r\nPort='7004'\r\nLLD=\"  k  \"\r\nName=' 总部 '\r\n"
          "IP=\" 10.0.0.5\"\r\n");
    const auto r = clsSvrConfig::ReadFromIniFile(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ClientTimeOut(), 60);
    EXPECT_EQ(r->SvrPort(), 7004);
    EXPECT_EQ(r->KeyID(), "k");
    EXPECT_EQ(r->SvrName(), "总部");
    EXPECT_EQ(r->SvrIP(), "10.0.0.5");
}

TEST_F(SvrConfigTest, Utf16FilesWithAByteOrderMarkAreRead) {
    const QString path = dir.path() + "/u16.ini";
    const QString text = "[Server]\r\nName=总部服务器\r\nPort=6082\r\n";
    for (auto enc : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        QStringEncoder e(enc, QStringEncoder::Flag::WriteBom);
        write(path, e.encode(text));
        const auto r = clsSvrConfig::ReadFromIniFile(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->SvrName(), "总部服务器");
        EXPECT_EQ(r->SvrPort(), 6082);
    }
}

TEST_F(SvrConfigTest, WritingKeepsTheFilesEncodingAndEveryOtherLineByteForByte) {
    const QString path = dir.path() + "/keep.ini";
    // Lines this program does not own: another section with Chinese text, a comment, odd
    // spacing, LF-only line ends and a last line without a line end.
    const QString before = "; 客户端配置\n[其他]\n名称 = 分店  \n";
    const QString server = "[Server]\nName=旧\nLLD=k\n";
    const QString after = "[尾]\nx=仓库";
    clsSvrConfig c;
    c.setSvrName("总部");
    c.setSvrIP("10.0.0.9");
    c.setSvrPort(7005);
    c.setClientTimeOut(60);
    struct Case {
        const char* name;
        QStringConverter::Encoding enc;  // System: GB18030 through its name
        bool bom;
    } cases[] = {
        {"GBK", QStringConverter::System, false},
        {"UTF-8", QStringConverter::Utf8, false},
        {"UTF-8 with mark", QStringConverter::Utf8, true},
        {"UTF-16LE", QStringConverter::Utf16LE, true},
        {"UTF-16BE", QStringConverter::Utf16BE, true},
    };
    for (const auto& k : cases) {
        auto encode = [&](const QString& s) {
            if (k.enc == QStringConverter::System) {
                QStringEncoder gb("GB18030");
                return QByteArray(gb.encode(s));
            }
            QStringEncoder e(
                k.enc, k.bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            return QByteArray(e.encode(s));
        };
        write(path, encode(before + server + after));
        ASSERT_TRUE(c.WriteToIniFile(path, false)) << k.name;
        const QByteArray got = read(path);
        // What this program owns is replaced, in the file's encoding and line ends; the new keys
        // go after the last key of the section; the rest is byte-identical.
        const QString wantText =
            before + "[Server]\nName=总部\nLLD=\nIP=10.0.0.9\nPort=7005\nTimeout=60\n" + after;
        EXPECT_EQ(got, encode(wantText)) << k.name;
        EXPECT_EQ(IniFile::load(path).value("其他", "名称"), "分店") << k.name;
        EXPECT_EQ(clsSvrConfig::ReadFromIniFile(path)->SvrName(), "总部") << k.name;
    }
    // A new file is UTF-8 without a mark.
    const QString fresh = dir.path() + "/fresh.ini";
    ASSERT_TRUE(c.WriteToIniFile(fresh, false));
    EXPECT_EQ(QString::fromUtf8(read(fresh)),
              "[Server]\r\nName=总部\r\nIP=10.0.0.9\r\nPort=7005\r\nTimeout=60\r\nLLD=\r\n");
}
