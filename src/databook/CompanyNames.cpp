#include "databook/CompanyNames.h"

#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"

namespace ds {

QHash<QString, QString> CompanyNamesByGuid() {
    QHash<QString, QString> names;
    try {
        dataBookCtler ctl;
        if (!QFileInfo(ctl.DataBookFullPath()).isFile()) return names;
        auto book = ctl.OpenDataBook();
        if (!book) return names;
        for (const auto& r : book->query(
                 QStringLiteral("SELECT DataSheetGUID, Name FROM CompanyInfo WHERE Name<>''")))
            names.insert(r.text(QStringLiteral("DataSheetGUID")).trimmed().toUpper(),
                         r.text(QStringLiteral("Name")).trimmed());
    } catch (const AppError&) {
        // The search then finds sheets by their other fields only.
    }
    return names;
}

}  // namespace ds
