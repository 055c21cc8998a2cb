#pragma once
// A client links to a data sheet on the database server configured for the installation, or to a
// server's data-sheet file on a share: the choice offered before the file dialog.
#include <QString>
#include <optional>

namespace ds::ui {

// None: the user cancelled. An empty text: no server configured, none of its data sheets wanted
// (or it could not be asked, after a message): look for a file. Otherwise the chosen sheet's
// address (postgresql://host:port/database).
std::optional<QString> ChooseServerDataSheet();

}  // namespace ds::ui
