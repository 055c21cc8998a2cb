#include "installer/Installer.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/InstallationMode.h"
#include "installer/HelpPages.h"
#include "installer/Icons.h"
#include "platform/AppError.h"
#include "platform/fs/FileOps.h"

namespace ds::install {
namespace {

const char* const kFolders[] = {"DataBook",
                                "DataBook/DataSheets",
                                "DataBook/DataSheetTmpls",
                                "DataBook/Recycler",
                                "data",
                                "Icons",
                                "Help"};

void makeFolders(const QString& p) {
    for (const char* f : kFolders) {
        const QString path = p + QLatin1Char('/') + QLatin1String(f);
        if (!QDir().mkpath(path))
            throw AppError(ErrNo::PathNotValid, QStringLiteral("Installer.makeFolders"),
                           QStringLiteral("无法创建文件夹“") + path + QStringLiteral("”。"));
    }
}

// Data files are made only when missing: a second run keeps the user's data as it is.
void dataFileOnce(const QString& p, const QString& rel, void (*make)(const QString&),
                  InstallReport& r) {
    const QString target = p + QLatin1Char('/') + rel;
    if (QFileInfo::exists(target)) {
        r.kept << rel;
        return;
    }
    make(target);
    r.created << rel;
}

void copyExecutable(const QString& source, const QString& target) {
    FileOps::copyFileSafely(source, target);
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The file-mode mask for the data the installer makes, put back when it is done.
class MaskScope {
  public:
    explicit MaskScope(bool groupShared) : m_old(::umask(groupShared ? 007 : 077)) {}
    ~MaskScope() { ::umask(m_old); }
    MaskScope(const MaskScope&) = delete;
    MaskScope& operator=(const MaskScope&) = delete;

  private:
    mode_t m_old;
};

}  // namespace

InstallReport installProgramFolder(const QString& folder, const InstallOptions& o) {
    try {
        const QString p = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        InstallReport r;
        const QString group = o.group ? o.group->trimmed() : InstallationGroup(p);
        MaskScope mask(!group.isEmpty());
        makeFolders(p);
        applyDataModes(p, group);  // before any data file: they inherit the folders' group

        const QStringList workgroups = {
            QStringLiteral("DataBook/DataBook.ztw"), QStringLiteral("DataBook/DataSheet.ztw"),
            QStringLiteral("DataBook/LinkDataSheet.ztw"), QStringLiteral("data/Secured.mdw")};
        QStringList missing;
        for (const QString& w : workgroups)
            (QFileInfo::exists(p + '/' + w) ? r.kept : missing) << w;
        createWorkgroupFiles(p, o.workgroupSource);
        r.created << missing;

        dataFileOnce(p, QStringLiteral("DataBook/DataBook.ztb"), createDataBookFile, r);
        dataFileOnce(p, QStringLiteral("DataBook/DataSheetTmpls/blank.ztt"), createBlankDataSheet,
                     r);
        dataFileOnce(p, QStringLiteral("DataBook/DataSheetTmpls/sample.ztt"), createSampleDataSheet,
                     r);
        dataFileOnce(p, QStringLiteral("DataBook/DataSheetTmpls/client_blank.ztt"),
                     createClientBlankFile, r);

        if (o.clientMode) {
            WriteInstallationMode(p, *o.clientMode);
            r.created << QFileInfo(InstallationFilePath(p)).fileName();
        }
        if (o.server) {
            ServerSettings server = *o.server;
            const ServerSettings before = InstallationServer(p);
            if (server.group.isEmpty()) server.group = before.group;
            if (server.templateDb.isEmpty()) server.templateDb = before.templateDb;
            if (!o.prepareAs.isEmpty()) {
                if (server.group.isEmpty()) server.group = DefaultServerGroup(server);
                if (server.templateDb.isEmpty()) server.templateDb = DefaultServerTemplate(server);
                PrepareServerInstallation(server, o.prepareAs);
            }
            if (o.clientMode == true)
                WriteInstallationServer(p, server);
            else
                WriteServerInstallation(p, server);
            r.created << QFileInfo(InstallationFilePath(p)).fileName();
        }
        if (o.group) {
            WriteInstallationGroup(p, group);
            r.created << QFileInfo(InstallationFilePath(p)).fileName();
        }
        // Files made above and files an earlier installation left: nothing for others.
        applyDataModes(p, group);

        r.created << writeIcons(p + QStringLiteral("/Icons"));
        r.created << writeHelpPages(p);

        if (!o.mainProgramFolder.isEmpty()) {
            for (const QString& name :
                 {QStringLiteral("Marlow.exe"), QStringLiteral("Wexford.exe")}) {
                const QString src = o.mainProgramFolder + QLatin1Char('/') + name;
                if (!QFileInfo(src).isFile())
                    throw AppError(ErrNo::FileNotFound, QStringLiteral("Installer"),
                                   QStringLiteral("未在 ") + o.mainProgramFolder +
                                       QStringLiteral(" 文件夹中找到主程序 ") + name);
                copyExecutable(src, p + QLatin1Char('/') + name);
                r.created << name;
            }
        }
        if (!o.managerExecutable.isEmpty()) {
            const QString name = QFileInfo(o.managerExecutable).fileName();
            copyExecutable(o.managerExecutable, p + QLatin1Char('/') + name);
            r.created << name;
        }
        return r;
    }
    DS_RETHROW(QStringLiteral("Installer"), QStringLiteral("installProgramFolder"))
}

}  // namespace ds::install
