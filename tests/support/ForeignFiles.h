#pragma once
// Files from outside the installation, crafted to lead whoever follows them elsewhere.
#include <QString>

namespace ds::test {

// Turns a data-sheet file into one without a registration of its own whose link catalogue names
// the registration and company tables of `victim`: whoever follows the catalogue writes there.
void giveForeignLinkCatalogue(const QString& file, const QString& victim);

}  // namespace ds::test
