#pragma once
// Icons of the list window (ids 1 to 6) and of the large buttons, drawn at installation.
#include <QString>
#include <QStringList>

namespace ds::install {

// "Icons/DataSheetList<id>.png", relative to P: 1 ordinary, 2 file missing, 3 recycler,
// 4 invalid format, 5 sample, 6 client link.
QString listIconFile(int id);
// Writes every icon into the folder; returns the files written, relative to P.
QStringList writeIcons(const QString& iconFolder);

}  // namespace ds::install
