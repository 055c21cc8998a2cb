#include "support/ForeignFiles.h"

#include "platform/db/Connection.h"

namespace ds::test {

void giveForeignLinkCatalogue(const QString& file, const QString& victim) {
    auto c = db::Connection::openUnchecked(file, false);
    c->executeScript(
        QStringLiteral("DROP TABLE System_DataSheet; DROP TABLE CompanyInfo;"
                       "CREATE TABLE usysLinkedTables (name TEXT PRIMARY KEY, dataSource TEXT,"
                       " remoteTable TEXT, provider TEXT);"));
    for (const QString& t : {QStringLiteral("System_DataSheet"), QStringLiteral("CompanyInfo")})
        c->execute(QStringLiteral("INSERT INTO usysLinkedTables VALUES (?, ?, ?, 'MS Access')"),
                   {t, victim, t});
}

}  // namespace ds::test
