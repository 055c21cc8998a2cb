#include "support/BackupSheets.h"

#include <QDir>
#include <QFileInfo>

#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/db/Connection.h"

namespace ds::test {
namespace {

QString registrationText(const std::optional<db::Row>& r) {
    if (!r) return QStringLiteral("<none>");
    return QStringList{r->text("Name"), r->text("Code"), r->text("Path"),
                       QString::number(r->integer("IsPublic")),
                       QString::number(r->integer("IsRecycler"))}
        .join('|');
}

}  // namespace

QString RegisterBlankSheet(const QString& path, const QString& name, const QString& code) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    install::createBlankDataSheet(path);
    DataSheet sheet;
    sheet.setName(name);
    sheet.setCode(code);
    sheet.setSheetType(DataSheet::GetCreateSheetType(1));
    sheet.setPath(path);
    dataBookCtler ctl;
    {
        auto own = ctl.OpenDataSheet(path);
        sheet.Save(*own);
    }
    auto book = ctl.OpenDataBook();
    return sheet.Save(*book, sheet.DataSheetGUID());
}

void SetMarker(const QString& sheetPath, const QString& value) {
    // A settings row, not a table of its own: a backup must keep the template's layout.
    auto c = db::Connection::openUnchecked(sheetPath, false);
    c->execute(QStringLiteral("DELETE FROM SystemSet WHERE Code='testMarker'"));
    c->execute(QStringLiteral("INSERT INTO SystemSet (Code, [Values]) VALUES ('testMarker', ?)"),
               {value});
}

QString Marker(const QString& sheetPath) {
    if (!QFileInfo(sheetPath).isFile()) return QStringLiteral("<missing>");
    try {
        auto c = db::Connection::openUnchecked(sheetPath, false, true);
        const auto row =
            c->queryOne(QStringLiteral("SELECT [Values] FROM SystemSet WHERE Code='testMarker'"));
        return row ? row->value(0).toString() : QStringLiteral("<none>");
    } catch (const AppError&) {
        return QStringLiteral("<unreadable>");
    }
}

QString BookRegistration(const QString& guid) {
    // Read-write: a run killed in the middle leaves a journal the next opener rolls back.
    auto c = db::Connection::openUnchecked(programFolder() + "/DataBook/DataBook.ztb", false);
    return registrationText(
        c->queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE GUID=?"), {guid}));
}

QString OwnRegistration(const QString& sheetPath) {
    auto c = db::Connection::openUnchecked(sheetPath, false, true);
    return registrationText(c->queryOne(QStringLiteral("SELECT * FROM System_DataSheet")));
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace ds::test
