#pragma once
#include <QString>
#include <QStringList>

namespace ds::install {

// Writes the help pages under P/Help; returns the files written, relative to P.
QStringList writeHelpPages(const QString& programFolder);

}  // namespace ds::install
