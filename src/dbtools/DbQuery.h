#pragma once
// A named stored view definition: its name and its SQL text (Jet dialect).
#include <QString>

namespace ds {

struct DbQuery {
    QString Name;
    QString SQL;
};

}  // namespace ds
