#pragma once
// The company name of every registered data sheet, read in one query (the list's search finds
// sheets by company).
#include <QHash>
#include <QString>

namespace ds {

// Key: the data sheet's GUID in upper case. Empty when the data book cannot be read.
QHash<QString, QString> CompanyNamesByGuid();

}  // namespace ds
