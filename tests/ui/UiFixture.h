#pragma once
// A program folder with workgroups and a data book, registered data sheets, and the list window
// built on them with a scripted user host.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "app/AppState.h"
#include "databook/Bussiness.h"
#include "databook/DataBook.h"
#include "databook/DataSheet.h"
#include "platform/db/Connection.h"
#include "support/FakeUserHost.h"
#include "support/SheetFiles.h"
#include "support/TempProgramFolder.h"
#include "support/WindowState.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/DataSheetWizard.h"

namespace ds::test {

class UiFixture : public ::testing::Test {
  protected:
    WindowState state;
    FakeUserHost host;
    TempProgramFolder p;

    void SetUp() override {
        gMainProKind = 0;
        p.createWorkgroups();
        p.createDataBook();
        gDataBook = std::make_unique<DataBook>();
        gBussiness = std::make_unique<Bussiness>();
    }

    void TearDown() override { window.reset(); }

    // Makes a data-sheet file a complete link file whose one link points at `server`.
    static void addLinkCatalogue(db::Connection& link, const QString& server) {
        link.executeScript(QStringLiteral(
            "CREATE TABLE usysLinkTable (lnkTableName TEXT PRIMARY KEY);"
            "CREATE TABLE usysCreateLinkTableFlag (ID INTEGER PRIMARY KEY, isCtreateOver BOOLEAN);"
            "INSERT INTO usysCreateLinkTableFlag VALUES (1, 1);"
            "CREATE TABLE usysLinkedTables (name TEXT PRIMARY KEY, dataSource TEXT, "
            "remoteTable TEXT, provider TEXT);"
            "INSERT INTO usysLinkTable VALUES ('System_DataSheet');"));
        link.execute(QStringLiteral("INSERT INTO usysLinkedTables VALUES (?,?,?,?)"),
                     {QStringLiteral("System_DataSheet"), server,
                      QStringLiteral("System_DataSheet"), QStringLiteral("MS Access")});
    }

    struct SheetSpec {
        QString name;
        bool withFile = true;
        bool sample = false;
        bool hidden = false;
        QString recyclerFile;   // set: registered as a recycler entry with this file
        QString clientVersion;  // set: a client link sheet
    };

    // Registers a data sheet (its file in DataBook/DataSheets unless withFile is false).
    QString registerSheet(const SheetSpec& sheet) {
        DataSheet s;
        s.setName(sheet.name);
        s.setCode(sheet.name + "-code");
        s.setSheetType(DataSheet::GetCreateSheetType(sheet.sample ? 2 : 1));
        s.setIsPublic(!sheet.hidden);
        s.setClientSheetVersion(sheet.clientVersion);
        s.setPath(p.file("DataBook/DataSheets/" + sheet.name + ".zth"));
        if (sheet.withFile) {
            makeSheetFile(s.Path());
            auto c = db::Connection::openUnchecked(s.Path(), false);
            s.Save(*c);
            if (!sheet.clientVersion.isEmpty())
                addLinkCatalogue(*c, makeSheetFile(p.file("Server/" + sheet.name + ".zth")));
        }
        auto b = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        const QString guid = s.Save(*b, s.DataSheetGUID());
        if (!sheet.recyclerFile.isEmpty())
            b->execute(
                QStringLiteral("UPDATE System_DataSheet SET IsRecycler=1, RecyclerFileName=? "
                               "WHERE GUID=?"),
                {sheet.recyclerFile, guid});
        return guid;
    }

    // A main program that starts and ends at once.
    void installMainProgram() {
        const QString target = p.file("Marlow.exe");
        QFile::copy(QStringLiteral("/bin/true"), target);
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    }

    ui::frmDataSheetsList& openWindow() {
        window = std::make_unique<ui::frmDataSheetsList>();
        window->show();
        return *window;
    }

    std::unique_ptr<ui::frmDataSheetsList> window;
};

}  // namespace ds::test
