#pragma once
// Re-linking: an existing client link pointed at a server data-sheet file again, when the server's
// share has moved or the data sheet was put elsewhere. The link keeps its GUID, name and file.
#include <QString>

namespace ds {

class DataSheet;

enum class RelinkResult {
    Done,
    LinkMissing,    // the link file is not there
    LinkDamaged,    // the link file is not a usable link file
    ServerMissing,  // no file at the server path
    ServerRefused,  // the server file is not a usable data sheet for this link
    InUse,          // the link file is in use by another program
    Declined,       // the user did not confirm linking to another data sheet
};

// Checks the new server file as the link wizard does, asks before pointing the link at a data
// sheet other than the one it was made for, then rewrites the link catalogue in one transaction
// on the link file: a refused server file leaves the old catalogue exactly as it was. The link's
// sheet type follows the server's. Every refusal is told through the user host.
RelinkResult RelinkDataSheet(DataSheet& link, const QString& serverPath);

}  // namespace ds
