// The data book as a collection and its registry queries.
#include "RecordFixture.h"
#include "platform/fs/InUseLock.h"

namespace ds::test {
namespace {

using RegistryTest = RecordFixture;

TEST_F(RegistryTest, CreatingPreparesFoldersOnly) {
    DataBook book;
    EXPECT_TRUE(QFileInfo(p.file("DataBook/DataSheets")).isDir());
    EXPECT_TRUE(QFileInfo(p.file("DataBook/DataSheetTmpls")).isDir());
    EXPECT_TRUE(book.Path().endsWith("/DataBook/"));
    EXPECT_EQ(book.FullPath(), book.Path() + "DataBook.ztb");
    EXPECT_TRUE(book.IsExits());
    EXPECT_EQ(book.Count(), 0);
}

TEST_F(RegistryTest, SearchAppliesTheRecyclerHiddenAndClientFilters) {
    auto visible = registerSheet("可见");
    auto hidden = registerSheet("隐藏");
    auto recycled = registerSheet("回收");
    auto client = registerSheet("客户端");
    hidden->Hide();
    recycled->DelDataSheet();
    book()->execute("UPDATE System_DataSheet SET ClientSheetVersion='1.0' WHERE DataSheetID=?",
                    {client->ID()});

    struct Case {
        bool recycled, hidden;
        QStringList names;
    };
    const Case cases[] = {{false, false, {"可见"}},
                          {false, true, {"可见", "隐藏"}},
                          {true, false, {"可见", "回收"}},
                          {true, true, {"可见", "隐藏", "回收"}}};
    DataBook book;
    for (const auto& c : cases) {
        // The list's streaming readers apply the same filters in the same order.
        QStringList streamed, forList;
        book.ForEachDataSheet(c.recycled, c.hidden,
                              [&](std::unique_ptr<DataSheet>& s) { streamed << s->Name(); });
        book.SearchDataSheetsForList(c.recycled, c.hidden,
                                     [&](const DataBook::SheetPtr& s, const DataBook::ListExtras&) {
                                         forList << s->Name();
                                     });
        EXPECT_EQ(streamed, c.names) << c.recycled << c.hidden;
        EXPECT_EQ(forList, c.names) << c.recycled << c.hidden;
        QStringList names;
        for (const auto& s : book) names << s->Name();
        EXPECT_EQ(names, c.names) << c.recycled << c.hidden;
        book.SearchDataSheets(c.recycled, c.hidden);
        names.clear();
        for (const auto& s : book) names << s->Name();
        EXPECT_EQ(names, c.names) << c.recycled << c.hidden;
    }
    EXPECT_EQ(book.item(hidden->DataSheetGUID().toLower())->Name(), "隐藏");
    EXPECT_EQ(book.item(1)->Name(), "可见");
    EXPECT_FALSE(book.item(4));
    book.Remove(visible->DataSheetGUID());
    EXPECT_EQ(book.Count(), 2);

    book.SearchDataSheets(true, true, hidden->DataSheetGUID());
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.item(1)->Name(), "隐藏");
    book.SearchDataSheets(true, true, "x' OR '1'='1");
    EXPECT_EQ(book.Count(), 0);
}

// The data book's own index keeps GUIDs unique without regard to case; a file that lost it
// must not list one data sheet twice.
TEST_F(RegistryTest, SearchRefusesAGuidListedTwice) {
    auto a = registerSheet("甲");
    registerSheet("乙");
    book()->executeScript(
        "CREATE TABLE copy AS SELECT * FROM System_DataSheet; DROP TABLE System_DataSheet; "
        "ALTER TABLE copy RENAME TO System_DataSheet;");
    book()->execute("UPDATE System_DataSheet SET [GUID]=? WHERE Name='乙'",
                    {a->DataSheetGUID().toLower()});
    DataBook book;
    const std::function<void()> readers[] = {
        [&] { book.SearchDataSheets(true, true); },
        [&] { book.ForEachDataSheet(true, true, [](std::unique_ptr<DataSheet>&) {}); },
        [&] {
            book.SearchDataSheetsForList(
                true, true, [](const DataBook::SheetPtr&, const DataBook::ListExtras&) {});
        },
    };
    for (const auto& read : readers) {
        try {
            read();
            FAIL();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), 457);
            EXPECT_TRUE(e.description().contains(a->DataSheetGUID(), Qt::CaseInsensitive));
        }
    }
}

// A record taken by the reader is the caller's; the next row gets a record of its own.
TEST_F(RegistryTest, StreamedRecordsCanBeKept) {
    registerSheet("甲");
    registerSheet("乙");
    std::vector<std::unique_ptr<DataSheet>> kept;
    DataBook().ForEachDataSheet(
        true, true, [&](std::unique_ptr<DataSheet>& s) { kept.push_back(std::move(s)); });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->Name(), "甲");
    EXPECT_EQ(kept[1]->Name(), "乙");
}

// The list window's one read: each sheet with its company and its newest backup and newest
// drilled backup, matched on the GUID whatever its case or spaces in the other tables.
TEST_F(RegistryTest, ListReadJoinsCompaniesAndBackupTimes) {
    auto a = registerSheet("甲");
    auto b = registerSheet("乙");
    auto c = registerSheet("丙");
    auto db = book();
    db->execute("DELETE FROM CompanyInfo");
    db->execute("INSERT INTO CompanyInfo (DataSheetGUID, Name) VALUES (?, ' 甲公司 '), (?, '')",
                {" " + a->DataSheetGUID().toLower() + " ", b->DataSheetGUID()});
    db->execute(
        "INSERT INTO backupLog (DataSheetGUID, BackupPath, BackupTime, DrillOk) VALUES "
        "(?, '/b/1', '2026-03-01 10:00:00', 1), (?, '/b/2', '2026-03-05 09:30:00', NULL), "
        "(?, '/b/3', '2026-02-01 08:00:00', 0)",
        {a->DataSheetGUID().toLower(), a->DataSheetGUID(), b->DataSheetGUID()});
    db.reset();

    struct Expected {
        QString company, lastBackup, lastDrilled;
    };
    const QHash<QString, Expected> expected = {
        {"甲", {"甲公司", "2026-03-05 09:30:00", "2026-03-01 10:00:00"}},
        {"乙", {"", "2026-02-01 08:00:00", ""}},
        {"丙", {"", "", ""}},
    };
    auto text = [](const QDateTime& d) {
        return d.isValid() ? d.toString("yyyy-MM-dd HH:mm:ss") : QString();
    };
    auto readAll = [&] {
        QHash<QString, Expected> found;
        DataBook registry;
        registry.SearchDataSheetsForList(
            true, true, [&](const DataBook::SheetPtr& s, const DataBook::ListExtras& x) {
                found.insert(s->Name(), {x.company, text(x.lastBackup), text(x.lastDrilled)});
            });
        // The collection is the one SearchDataSheets makes.
        EXPECT_EQ(registry.Count(), 3);
        EXPECT_TRUE(registry.item(c->DataSheetGUID()));
        return found;
    };
    const auto found = readAll();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(found.contains(it.key()));
        EXPECT_EQ(found[it.key()].company, it->company);
        EXPECT_EQ(found[it.key()].lastBackup, it->lastBackup);
        EXPECT_EQ(found[it.key()].lastDrilled, it->lastDrilled);
    }

    // A data book from before the backup record, or with the record's first layout: the
    // sheets and companies still list, without backups.
    const char* const layouts[] = {
        "DROP TABLE backupLog",
        "CREATE TABLE backupLog (BackupLogID INTEGER PRIMARY KEY, DataSheetGUID TEXT, "
        "BackupPath TEXT, BackupTime DATETIME, BackupSize INTEGER, Verified BOOLEAN)",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        book()->execute(layout);
        const auto older = readAll();
        ASSERT_EQ(older.size(), 3);
        EXPECT_EQ(older["甲"].company, "甲公司");
        for (const auto& e : older) EXPECT_TRUE(e.lastBackup.isEmpty());
    }
}

TEST_F(RegistryTest, EmptinessIsRememberedForTheLifeOfTheInstance) {
    DataBook book;
    EXPECT_TRUE(book.IsEmpty(false, false));
    registerSheet("后来");
    EXPECT_TRUE(book.IsEmpty(true, true));
    EXPECT_FALSE(DataBook().IsEmpty(false, false));
}

TEST_F(RegistryTest, NextCodeComesFromTheHighestId) {
    DataBook registry;
    EXPECT_EQ(registry.GetMaxDataSheetCode(), "001");
    book()->execute(
        "INSERT INTO System_DataSheet (DataSheetID, GUID, Code) VALUES (41, 'G41', '999')");
    EXPECT_EQ(registry.GetMaxDataSheetCode(), "042");
    book()->execute("INSERT INTO System_DataSheet (DataSheetID, GUID) VALUES (1233, 'G1233')");
    EXPECT_EQ(registry.GetMaxDataSheetCode(), "1234");
}

TEST_F(RegistryTest, NameRepeatNotesTellWhereTheOtherSheetIs) {
    auto b = book();
    b->execute(
        "INSERT INTO System_DataSheet (DataSheetID, GUID, Name, Code, IsPublic, IsRecycler) VALUES "
        "(1, 'G1', '可见', 'C1', 1, 0), (2, 'G2', '隐藏', 'C2', 0, 0), "
        "(3, 'G3', '回收', 'C3', 1, 1), (4, 'G4', '两者', 'C4', 0, 1)");
    struct Case {
        QString name;
        QString note;
    };
    const Case cases[] = {{"可见", "账套名称重复。"},
                          {"隐藏", "账套名称重复（注意：原账套已被隐藏）。"},
                          {"回收", "账套名称重复（注意：原账套已被放入回收站）。"},
                          {"两者", "账套名称重复（注意：原账套已被隐藏并放入回收站）。"}};
    DataBook book;
    for (const auto& c : cases) {
        QString note = "incoming";
        EXPECT_TRUE(book.IsDataSheetNameRepeat("  " + c.name + " ", QString(), note));
        EXPECT_EQ(note, c.note);
    }
    QString note;
    EXPECT_FALSE(book.IsDataSheetNameRepeat("两者", "G4", note));  // its own name
    EXPECT_TRUE(book.IsDataSheetNameRepeat("两者", "G1", note));
    EXPECT_FALSE(book.IsDataSheetNameRepeat("' OR 1=1 --", QString(), note));
    EXPECT_TRUE(note.isEmpty() || note.startsWith("账套名称重复"));

    note.clear();
    EXPECT_TRUE(book.IsDataSheetCodeRepeat(" c4 ", QString(), note));
    EXPECT_EQ(note, "账套代号有重复（注意：原账套已被隐藏并放入回收站）。");
    EXPECT_FALSE(book.IsDataSheetCodeRepeat("C4", "G4", note));
    EXPECT_FALSE(book.IsDataSheetCodeRepeat("C9", QString(), note));
}

TEST_F(RegistryTest, RestoreCandidatesAlreadyRegisteredOrUnreadableAreRefused) {
    auto s = registerSheet("已登记");
    DataBook book;
    DataBook::SheetPtr existing;
    EXPECT_FALSE(book.ValidateRestoreDataSheet(s->Path(), existing));
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->DataSheetGUID(), s->DataSheetGUID());
    EXPECT_EQ(host.last().text, "指定的待恢复账套已经存在，请检查。");
    EXPECT_EQ(host.last().title, "提示");

    // Another file of a different case is another file here.
    const QString other = makeSheetFile(p.file("DataBook/DataSheets/已登记.ZTH"));
    existing.reset();
    EXPECT_TRUE(book.ValidateRestoreDataSheet(other, existing));
    EXPECT_FALSE(existing);
    EXPECT_FALSE(book.IsDataSheetExists(other));
    EXPECT_FALSE(book.IsDataSheetExists(p.file("nothing.zth")));

    QFile junk(p.file("junk.ztk"));
    junk.open(QIODevice::WriteOnly);
    junk.write("junk");
    junk.close();
    EXPECT_FALSE(book.ValidateRestoreDataSheet(junk.fileName(), existing));
    EXPECT_EQ(host.last().text, "不可识别的文件格式");
    EXPECT_EQ(host.last().title, "无效文件");
    EXPECT_FALSE(book.ValidateRestoreDataSheet(p.file("none.zth"), existing));
}

TEST_F(RegistryTest, FindDataSheetFilesListsOnlyDataSheetsOfThatFolder) {
    const QString dir = p.file("find");
    QDir().mkpath(dir + "/sub");
    for (const char* n : {"a.zth", "B.ZTH", "c.ztk", "d.zth.bak", "sub/e.zth"}) {
        QFile f(dir + "/" + n);
        f.open(QIODevice::WriteOnly);
    }
    DataBook book;
    QStringList files = book.FindDataSheetFiles(" " + dir + " ");
    files.sort();
    EXPECT_EQ(files, (QStringList{dir + "/B.ZTH", dir + "/a.zth"}));
    EXPECT_TRUE(book.FindDataSheetFiles(dir + "/none").isEmpty());
    EXPECT_EQ(host.last().text, "指定文件夹不存在,请重试");
}

TEST_F(RegistryTest, RemoveSameDataSheetDropsRowsAndFilesButNotAFileInUse) {
    auto a = registerSheet("同名");
    auto other = registerSheet("其他");
    DataBook book;
    {
        InUseLock lock;
        ASSERT_TRUE(lock.acquire(a->Path(), false));
        try {
            book.RemoveSameDataSheet("同名", "nothing");
            FAIL();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::PermissionDenied);
            EXPECT_TRUE(e.description().startsWith("移除同名账套失败。\r\n\r\n错误描述:"));
            EXPECT_TRUE(e.source().endsWith(".DataBook.RemoveSameDataSheet"));
        }
        EXPECT_TRUE(QFileInfo::exists(a->Path()));
        EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 2);
    }
    book.RemoveSameDataSheet(" 同名 ", other->DataSheetGUID());
    EXPECT_FALSE(QFileInfo::exists(a->Path()));
    EXPECT_FALSE(QFileInfo::exists(other->Path()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 0);
}

TEST_F(RegistryTest, FolderCommandsAndRepairReportMissingFiles) {
    auto s = registerSheet("定位");
    DataBook book;
    EXPECT_EQ(book.OpenFolder(s->Path()), DataSheetStatus::Success);
    EXPECT_EQ(host.revealed.last(), s->Path());
    EXPECT_EQ(book.OpenFolder(p.file("x.zth")), DataSheetStatus::FileMissing);
    EXPECT_EQ(host.last().title, "账套文件丢失");
    EXPECT_EQ(host.last().text, DataSheet::MissingFileText(p.file("x.zth")));
    EXPECT_TRUE(host.last().text.endsWith(p.file("x.zth")));
    book.OpenRecyclerFolder(p.file("x.zth"));
    EXPECT_EQ(host.revealed.last(), QFileInfo(p.file("DataBook/Recycler")).canonicalFilePath());

    EXPECT_EQ(book.FixedDataSheet(p.file("x.zth")), DataSheetStatus::FileMissing);
    EXPECT_EQ(host.last().title, "账套丢失");
    EXPECT_EQ(book.FixedDataSheet(s->Path()), DataSheetStatus::Success);
    InUseLock lock;
    ASSERT_TRUE(lock.acquire(s->Path(), false));
    EXPECT_EQ(book.FixedDataSheet(s->Path()), DataSheetStatus::RepairFailed);
    EXPECT_EQ(host.last().title, "无法完成修复");
}

TEST_F(RegistryTest, ServerDataSheetNeedsTheClientTemplate) {
    auto s = registerSheet("服务器");
    DataBook book;
    EXPECT_FALSE(book.CreateServerDataSheet(s->Path()));
    EXPECT_TRUE(host.last().text.startsWith("未在指定路径 “")) << host.last().text.toStdString();
    EXPECT_TRUE(
        host.last().text.endsWith("/client_blank.ztt” 发现客户端链接账套模板文件。操作将被终止"));
}

}  // namespace
}  // namespace ds::test
