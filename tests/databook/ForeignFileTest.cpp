// Files from outside the installation: a link catalogue is followed only when a link file is
// opened as one, and a refusal carries its reason as a number alongside its message.
#include <QFile>

#include "RecordFixture.h"
#include "databook/dataBookCtler.h"
#include "platform/Settings.h"
#include "platform/fs/InUseLock.h"
#include "support/ForeignFiles.h"

namespace ds::test {
namespace {

QByteArray bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ForeignFile : public RecordFixture {
  protected:
    // A data-sheet file without a registration of its own whose link catalogue names the
    // registration and company tables of `victim`.
    QString craft(const QString& path, const QString& victim) {
        makeSheetFile(path);
        giveForeignLinkCatalogue(path, victim);
        return path;
    }
};

TEST_F(ForeignFile, OpenedAsADataSheetItIsOneFileAndTheProbesRefuseIt) {
    const auto victim = registerSheet(QStringLiteral("总店"));
    const QString crafted = craft(p.file("backups/分店.ztk"), victim->Path());
    const QByteArray before = bytes(victim->Path());
    dataBookCtler ctl;
    {
        auto c = ctl.OpenDataSheet(crafted);
        ASSERT_TRUE(c);
        QStringList attached;
        for (const auto& r : c->query(QStringLiteral("PRAGMA database_list")))
            attached << r.text(QStringLiteral("name"));
        EXPECT_EQ(attached, QStringList{QStringLiteral("main")});
        EXPECT_THROW(c->execute(QStringLiteral("UPDATE System_DataSheet SET Name='x'")), AppError);
    }
    EXPECT_FALSE(ctl.IsEftDataSheetFile(crafted));
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("带有链接表目录")))
        << host.last().text.toStdString();
    EXPECT_FALSE(ctl.IsClientConnectSVRDB(crafted));
    int32_t status = 0;
    EXPECT_EQ(DataSheet::GetData(crafted, status), nullptr);
    EXPECT_EQ(status, DataSheetStatus::InvalidFile);
    EXPECT_TRUE(ctl.FixDataSheet(crafted));  // compacted as the one file it is
    EXPECT_EQ(bytes(victim->Path()), before);
}

TEST_F(ForeignFile, FailureMessagesCarryTheirReason) {
    dataBookCtler ctl;
    const auto sheet = registerSheet(QStringLiteral("甲"));
    struct Case {
        const char* what;
        std::function<void()> act;
        int32_t reason;
    } cases[] = {
        {"missing file", [&] { ctl.OpenDataSheet(p.file("none.zth")); }, ErrNo::FileNotFound},
        {"wrong password",
         [&] {
             Settings::set(QStringLiteral("Security"), QStringLiteral("DataSheetPassword"),
                           QStringLiteral("wrong"));
             ctl.IsEftDataSheetFile(sheet->Path());
             Settings::set(QStringLiteral("Security"), QStringLiteral("DataSheetPassword"),
                           QStringLiteral("370958"));
         },
         ErrNo::AuthFailed},
        {"not a data sheet",
         [&] {
             QFile f(p.file("junk.zth"));
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'j'));
             f.close();
             ctl.IsEftDataSheetFile(p.file("junk.zth"));
         },
         ErrNo::FileMissingOrNotDb},
        {"in use",
         [&] {
             InUseLock lock;
             lock.acquire(sheet->Path(), false);
             ctl.FixDataSheet(sheet->Path());
         },
         ErrNo::ExclusivelyLocked},
        {"workgroup missing",
         [&] {
             const QString wg = p.file("DataBook/DataSheet.ztw");
             QFile::rename(wg, wg + ".away");
             ctl.OpenDataSheet(sheet->Path());
             QFile::rename(wg + ".away", wg);
         },
         ErrNo::WorkgroupMissing},
    };
    for (const auto& c : cases) {
        host.clear();
        try {
            c.act();
        } catch (const AppError&) {
        }
        ASSERT_FALSE(host.failures.empty()) << c.what;
        EXPECT_EQ(host.failures.front(), c.reason) << c.what;
    }
}

}  // namespace
}  // namespace ds::test
