#pragma once
#include <QString>

namespace ds {

// P: the folder of the running executable, without a trailing separator. Tests and the
// administrator's command line may point it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);
// The folder set by setProgramFolder; empty when P is the executable's folder.
QString programFolderOverride();

}  // namespace ds
