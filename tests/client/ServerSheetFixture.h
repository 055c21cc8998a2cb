#pragma once
// A data sheet on the test cluster: the generated schema with its registration row.
#include <QDateTime>

#include "installer/Installer.h"
#include "platform/db/Connection.h"

namespace ds::test {

inline void fillServerSheet(db::Connection& c, const QString& name = QStringLiteral("服务器总账"),
                            const QString& code = QStringLiteral("001")) {
    c.executeScript(install::schemaText(QStringLiteral("databook.sql")));
    c.executeScript(install::schemaText(QStringLiteral("datasheet.sql")));
    c.execute(QStringLiteral("INSERT INTO System_DataSheet (Name, Code, [GUID], SheetType, "
                             "DateCreated) VALUES (?, ?, ?, ?, ?)"),
              {name, code, QStringLiteral("{6C1B55F0-1D7E-4C47-9A38-2E0F7E2A9D11}"),
               QStringLiteral("空白账套"), QDateTime(QDate(2026, 1, 5), QTime(9, 30))});
}

}  // namespace ds::test
