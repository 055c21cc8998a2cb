// The hand-written objects of `list --json` against Qt's own JSON of the same values.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include "admin/ListJson.h"
#include "platform/db/jet/JetSql.h"

namespace ds::test {
namespace {

QJsonObject expected(const DataSheet& s, const SheetFileState& f, const QString& state) {
    QJsonObject o;
    o["code"] = s.Code();
    o["name"] = s.Name();
    o["type"] = s.SheetType();
    o["size"] = f.sizeText();
    o["sizeBytes"] = f.bytes;
    o["dateCreated"] = db::toStoredDate(s.DateCreated());
    o["dateLastModified"] = db::toStoredDate(f.lastModified);
    o["path"] = s.TruePath();
    o["guid"] = s.DataSheetGUID();
    o["state"] = state;
    o["hidden"] = !s.IsPublic();
    o["recycled"] = s.IsRecycler();
    o["fileExists"] = f.exists;
    o["sheetState"] = s.IsRecycler() ? "recycled" : SheetStateKey(f.state());
    o["remark"] = s.Remark();
    return o;
}

QByteArray written(const std::function<void(admin::ListJsonWriter&)>& fill) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    FILE* out = fdopen(dup(file.handle()), "w");
    admin::ListJsonWriter w(out);
    fill(w);
    w.finish();
    std::fclose(out);
    file.seek(0);
    return file.readAll();
}

TEST(ListJson, WritesWhatQtWouldWriteForAnyText) {
    DataSheet a;
    a.setCode("001");
    a.setName(QStringLiteral("总店 \"A\"\\B é 😀"));
    a.setRemark(QString("行一\n行二\t制表\r\x01\x1f ") + QChar(0x7f) + QStringLiteral("末"));
    a.setPath("/srv/账套/总店.zth");
    a.setDataSheetGUID("0123456789ABCDEF0123456789ABCDEF");
    a.setSheetType(QStringLiteral("工作账套"));
    a.setDateCreated(QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9)));
    SheetFileState fa{true, qint64{1025} * 1024 * 1024 + 524288,
                      QDateTime(QDate(2025, 1, 2), QTime(23, 59, 0))};
    DataSheet b;  // nothing set: empty texts, no dates, no file
    b.setIsPublic(false);
    b.setIsRecycler(true);
    const SheetFileState fb;
    DataSheet c;  // on a server that does not answer: neither there nor missing
    c.setPath("postgresql://127.0.0.1:1/%E6%80%BB%E5%BA%97");
    SheetFileState fc;
    fc.cannotReach = true;

    const QByteArray ours = written([&](admin::ListJsonWriter& w) {
        w.add(a, fa, "listed");
        w.add(b, fb, "recycled");
        w.add(c, fc, "listed");
    });
    QJsonObject onServer = expected(c, fc, "listed");
    onServer["server"] = true;
    const QJsonArray rows{expected(a, fa, "listed"), expected(b, fb, "recycled"), onServer};
    EXPECT_EQ(QJsonDocument::fromJson(ours).array().at(0)["sheetState"], "available");
    EXPECT_EQ(QJsonDocument::fromJson(ours).array().at(2)["sheetState"], "unreachable");
    EXPECT_EQ(ours, QJsonDocument(rows).toJson(QJsonDocument::Indented));
    EXPECT_EQ(QJsonDocument::fromJson(ours).array(), rows);

    EXPECT_EQ(written([](admin::ListJsonWriter&) {}), "[\n]\n");
}

}  // namespace
}  // namespace ds::test
