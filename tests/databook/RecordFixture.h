#pragma once
// A program folder with workgroups and an empty data book, and helpers that make data-sheet
// files and registrations for the record, deletion and registry tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "databook/DataBook.h"
#include "databook/DataSheet.h"
#include "platform/db/Connection.h"
#include "support/FakeUserHost.h"
#include "support/ProgramState.h"
#include "support/SheetFiles.h"
#include "support/TempProgramFolder.h"

namespace ds::test {

class RecordFixture : public ::testing::Test {
  protected:
    ProgramState state;
    FakeUserHost host;
    TempProgramFolder p;

    void SetUp() override {
        p.createWorkgroups();
        p.createDataBook();
    }

    std::unique_ptr<db::Connection> book() {
        return db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
    }

    // A registered data sheet: its file in DataBook/DataSheets (unless `withFile` is false), its
    // row in the data book and in the file, and a company row in the data book.
    std::shared_ptr<DataSheet> registerSheet(const QString& name, bool withFile = true,
                                             const QString& folder = QString()) {
        auto s = std::make_shared<DataSheet>();
        s->setName(name);
        s->setCode(name + "-code");
        s->setSheetType(DataSheet::GetCreateSheetType(1));
        const QString dir = folder.isEmpty() ? p.file("DataBook/DataSheets") : folder;
        s->setPath(dir + "/" + name + ".zth");
        // The file's own row first, then the data book, as the creation pipeline does.
        if (withFile) {
            makeSheetFile(s->Path());
            auto c = db::Connection::openUnchecked(s->Path(), false);
            s->Save(*c);
            s->OwnerBiz().setBizName(name + " 公司");
            s->OwnerBiz().Save(*c);
        }
        auto b = book();
        s->Save(*b, s->DataSheetGUID());
        s->OwnerBiz().setBizName(name + " 公司");
        s->OwnerBiz().Save(*b);
        return s;
    }

    qint64 count(const QString& sql, const QVariantList& params = {}) {
        return book()->scalar(sql, params).toLongLong();
    }

    QStringList recyclerFiles() {
        return QDir(p.file("DataBook/Recycler")).entryList(QDir::Files, QDir::Name);
    }
};

}  // namespace ds::test
