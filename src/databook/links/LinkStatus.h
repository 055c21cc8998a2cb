#pragma once
// What a client link is worth: its link file and the server data sheet it points at, each checked
// on its own, so that a server share that is gone is never taken for a damaged link file. Also
// the messages a client user meets about links, and the search for a link to a given server file.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "databook/links/LinkTables.h"

namespace ds {

class DataSheet;

// Unreachable: the link's database server does not answer or refuses the connection; nothing is
// known of the sheet there, and it is not called missing.
enum class FileState { Ok, Missing, Damaged, Unreachable };

struct LinkCheck {
    FileState link = FileState::Ok;
    QString linkReason;
    // The server data-sheet file the link points at; empty when the link file cannot tell.
    QString serverPath;
    FileState server = FileState::Ok;
    QString serverReason;

    bool linkOk() const { return link == FileState::Ok; }
    bool serverOk() const { return server == FileState::Ok; }
};

namespace LinkStatus {

// Checks a link file and its server file without a message. The quick check reads the link
// catalogue and asks the store of each data source (a server file, or a database on a server,
// whose address is then serverPath) whether it holds a data sheet of this workgroup with every
// linked table; the thorough one adds the engine's integrity check of both files.
LinkCheck Check(const QString& linkPath, bool thorough = false);

// Checks a file offered as a server data sheet: a data sheet of this workgroup and not itself a
// link file. `tables`, when given, must all be there. `reason` says what is wrong.
FileState CheckServerFile(const QString& serverPath, QString& reason, bool thorough = false,
                          const QStringList& tables = {});

// Before a link is opened: Success, or InvalidFile (link file damaged) / ServerUnavailable
// (server file missing or unusable) after one message naming the file at fault.
int32_t CheckBeforeOpen(const DataSheet& link);

// The server file of a link, or empty when the link file cannot tell.
QString ServerPathOf(const QString& linkPath);

// The registered link (hidden ones included, recycled ones not) that already points at the
// server data sheet `serverPath`: the same file, or the same data sheet (its GUID) reached under
// another path. `exceptGuid` leaves one link out. None when there is no such link.
std::shared_ptr<DataSheet> FindLinkToServer(const QString& serverPath,
                                            const QString& exceptGuid = QString());

// ---------------------------------------------------------------- texts
QString ServerUnavailableTitle();
// "The server file of link N is missing / unusable", naming that file and what to do.
QString ServerUnavailableText(const QString& linkName, const LinkCheck& check);
// The same for a link to a database on a server: the address, why, and what to check.
QString ServerSheetUnavailableText(const QString& linkName, const LinkCheck& check);
// A file refused as a server data sheet, naming it.
QString ServerFileRefusedText(const QString& serverPath, const QString& reason);
// The link file itself is damaged, naming it.
QString LinkDamagedText(const QString& linkPath, const QString& reason);
// Deleting a link: the question and what is said when it is done.
QString DeleteLinkQuestion(const DataSheet& link);
QString LinkDeletedText(const QString& linkName);
// A server data sheet that already has a link: says so and asks whether to open that link.
QString AlreadyLinkedQuestion(const QString& serverPath, const DataSheet& existing);

}  // namespace LinkStatus
}  // namespace ds
