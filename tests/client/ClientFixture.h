#pragma once
// An installed program folder with a server data sheet (made by the creator as an ordinary
// installation makes one) and the run mode switched to client for the test's duration.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "creation/DataSheetCreator.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"
#include "support/WindowState.h"

namespace ds::test {

class ClientFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.install();
        serverFolder = folder.file("server");
        linkFolder = folder.file("links");
        QDir().mkpath(serverFolder);
        QDir().mkpath(linkFolder);
        serverPath = makeServerSheet(QStringLiteral("总部账套"), QStringLiteral("001"));
        host.clear();
        gMainProKind = ClientMainProKind;
    }

    // An ordinary data sheet, created and registered outside client mode.
    QString makeServerSheet(const QString& name, const QString& code) {
        const int32_t before = gMainProKind;
        gMainProKind = 0;
        DataSheetCreator c;
        auto sheet = std::make_shared<DataSheet>();
        sheet->setName(name);
        sheet->setCode(code);
        sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械有限公司"));
        c.setDataSheet(sheet);
        c.setBlankTmplFilePath(ctl.DBBlankTmplFileDefaultPath());
        c.setSavePath(serverFolder);
        QString guid;
        const int32_t r = c.SaveDataSheet(guid);
        gMainProKind = before;
        EXPECT_EQ(r, 0) << host.texts().join('\n').toStdString();
        return serverFolder + QLatin1Char('/') + name + QStringLiteral(".zth");
    }

    // A creator filled as the client wizard fills it from the server's record.
    std::unique_ptr<DataSheetCreator> linkCreator(
        const QString& name = QStringLiteral("总部账套")) {
        auto c = std::make_unique<DataSheetCreator>();
        auto sheet = std::make_shared<DataSheet>();
        sheet->setName(name);
        sheet->setCode(QStringLiteral("001"));
        sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械有限公司"));
        c->setDataSheet(sheet);
        c->setSavePath(linkFolder);
        return c;
    }

    // The names the client template lists, in the order the creator reads them.
    QStringList templateNames() {
        auto t = db::Connection::openUnchecked(ctl.DBClientBlankTmplFilePath(), false, true);
        QStringList names;
        for (const auto& r : t->query(
                 QStringLiteral("SELECT lnkTableName FROM  usysLinkTable ORDER BY lnkTableName")))
            names << r.text(QStringLiteral("lnkTableName"));
        return names;
    }

    // A writable copy of the client template, for linking by hand.
    QString clientCopy(const QString& name) {
        const QString p = linkFolder + QLatin1Char('/') + name;
        QFile::copy(ctl.DBClientBlankTmplFilePath(), p);
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner);
        return p;
    }

    // A file of the given bytes under the program folder (something that is no data sheet).
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString p = folder.file(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }

    QStringList linkFolderEntries() const {
        return QDir(linkFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    WindowState state;  // first: it outlives the other members
    FakeUserHost host;
    TempProgramFolder folder;
    dataBookCtler ctl;
    QString serverFolder, linkFolder, serverPath;
};

}  // namespace ds::test
