#pragma once
// Drives datasheet-admin as a user's script would: an argument list, a temporary program folder
// laid out by the installer, its own settings file, and standard input closed.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include "support/TempProgramFolder.h"

namespace ds::test {

struct AdminRun {
    int code = -1;
    QString out;
    QString err;
};

class AdminCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.install();
        settings = folder.file(QStringLiteral("admin-settings.ini"));
    }

    AdminRun run(const QStringList& args) {
        QProcess p;
        p.setProgram(QStringLiteral(DS_ADMIN_EXE));
        p.setArguments(QStringList{QStringLiteral("--program-folder"), folder.path(),
                                   QStringLiteral("--settings"), settings} +
                       args);
        // Standard input really closed: anything that tried to ask there would fail or hang.
        // With runAsUid set (tests run as root, for whom no file is read-only), the command runs
        // as that ordinary user.
        const uid_t uid = runAsUid;
        p.setChildProcessModifier([uid] {
            ::close(0);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0))
                ::_exit(125);
        });
        p.start();
        EXPECT_TRUE(p.waitForStarted());
        EXPECT_TRUE(p.waitForFinished(240000)) << args.join(' ').toStdString();
        AdminRun r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Creates a blank data sheet and returns its GUID.
    QString createBlank(const QString& name, const QString& code, const QStringList& extra = {}) {
        const AdminRun r =
            run(QStringList{QStringLiteral("create"), QStringLiteral("--blank"),
                            QStringLiteral("--name"), name, QStringLiteral("--code"), code,
                            QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")} +
                extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    }

    QJsonArray listJson(const QStringList& extra = {}) {
        const AdminRun r =
            run(QStringList{QStringLiteral("list"), QStringLiteral("--json")} + extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }

    QJsonObject entry(const QString& guid,
                      const QStringList& extra = {QStringLiteral("--recycler"),
                                                  QStringLiteral("--hidden")}) {
        for (const auto& v : listJson(extra))
            if (v.toObject().value(QStringLiteral("guid")).toString() == guid) return v.toObject();
        return {};
    }

    QString backupFolder() {
        const QString d = folder.file(QStringLiteral("backups"));
        QDir().mkpath(d);
        return d;
    }

    TempProgramFolder folder;
    QString settings;
    uid_t runAsUid = 0;  // 0: as the test itself
};

}  // namespace ds::test
