#pragma once
// What the file system says about a data sheet's file, read with one stat: listing thousands of
// sheets asks once per file, not once per column.
#include <QDateTime>
#include <QString>

namespace ds {

struct SheetFileState {
    bool exists = false;  // a regular file is there
    qint64 bytes = 0;
    QDateTime lastModified;  // invalid when the file is missing

    static SheetFileState of(const QString& path);
    // Size in megabytes; 0 when missing.
    double megabytes() const;
    // "#,##0.00 MB", e.g. "1,024.50 MB".
    QString sizeText() const;
};

}  // namespace ds
