#pragma once
// An installed program folder, a save folder and a creator filled the way the wizard fills it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <memory>

#include "creation/DataSheetCreator.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"
#include "support/FakeUserHost.h"
#include "support/ProgramState.h"
#include "support/TempProgramFolder.h"

namespace ds::test {

class CreationFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.install();
        saveFolder = folder.file("save");
        QDir().mkpath(saveFolder);
        blank = ctl.DBBlankTmplFileDefaultPath();
        sample = ctl.DBSampleTmplFileDefaultPath();
    }

    std::unique_ptr<DataSheetCreator> creator(
        const QString& name = QStringLiteral("测试账套"),
        const QString& code = QStringLiteral("001"),
        const QString& company = QStringLiteral("青川医疗器械公司")) {
        auto c = std::make_unique<DataSheetCreator>();
        auto sheet = std::make_shared<DataSheet>();
        sheet->setName(name);
        sheet->setCode(code);
        sheet->setSheetType(DataSheet::GetCreateSheetType(1));
        sheet->OwnerBiz().setBizName(company);
        c->setDataSheet(sheet);
        c->setBlankTmplFilePath(blank);
        c->setSavePath(saveFolder);
        return c;
    }

    // A copy of the blank template to write fixture rows into.
    QString blankCopy(const QString& name) {
        const QString p = folder.file(name);
        QFile::copy(blank, p);
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner);
        return p;
    }

    static std::unique_ptr<db::Connection> raw(const QString& path) {
        return db::Connection::openUnchecked(path, false);
    }

    std::shared_ptr<DataSheet> registered(const QString& guid) {
        DataBook book;
        book.SearchDataSheets(true, true);
        return book.item(guid);
    }

    QStringList saveFolderEntries() const {
        return QDir(saveFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    ProgramState state;  // first: it outlives the other members
    FakeUserHost host;
    TempProgramFolder folder;
    dataBookCtler ctl;
    QString saveFolder, blank, sample;
};

}  // namespace ds::test
