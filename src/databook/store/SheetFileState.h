#pragma once
// How a data sheet's storage stands, read with one look: listing thousands of sheets asks once per
// sheet, not once per column. The list, every message, `list --json` and the administrator's exit
// statuses read the state from here, so a sheet is called the same everywhere.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace ds {

// What a sheet is, as far as its storage goes. One look at the storage tells Available, Missing
// or Unreachable; Damaged is what an operation found when it opened the sheet, InUse what the
// store says when asked before an operation, Recycled what the registration says.
enum class SheetState {
    Available,
    Missing,      // the file or database is not there
    Damaged,      // it is there but is no usable data sheet
    Unreachable,  // where it is cannot be asked now: the server is down or refuses, the share is
                  // gone; nothing is known of the sheet itself, and it is never called lost
    InUse,
    Recycled,
};

// "available", "missing", "damaged", "unreachable", "inUse", "recycled": how `list --json` says it.
QString SheetStateKey(SheetState state);

struct SheetFileState {
    bool exists = false;  // the file or database is there
    qint64 bytes = 0;
    QDateTime lastModified;    // invalid when missing, unreachable, or not known (a database)
    bool cannotReach = false;  // the store could not be asked (exists is false then)
    bool refused = false;      // ... because the server refused the login
    bool closed = false;       // a database that takes no connections: put aside, recycled
    bool invalid = false;      // a database whose removal was cut off halfway
    QString reason;            // why it cannot be reached, as the store said it

    static SheetFileState of(const QString& location);
    // Available, Missing, Unreachable, and for a database Damaged (invalid) or Recycled
    // (closed): what one look can tell.
    SheetState state() const {
        return cannotReach ? SheetState::Unreachable
               : !exists   ? SheetState::Missing
               : invalid   ? SheetState::Damaged
               : closed    ? SheetState::Recycled
                           : SheetState::Available;
    }
    bool unreachable() const { return cannotReach; }
    // Size in megabytes; 0 when missing.
    double megabytes() const;
    // "#,##0.00 MB", e.g. "1,024.50 MB".
    QString sizeText() const;
    // What the user is told when a sheet at `location` cannot be reached: "不能连接到服务器…"
    // for a server, the share for a file, with the address as people type it.
    QString unreachableText(const QString& location) const;
};

// Looks at many sheets in one pass: a server that did not answer is not asked again within the
// pass, so a list of many sheets on a stopped server waits one connection timeout, not one each.
class SheetStateProbe {
  public:
    // How long a whole list may wait for its servers.
    static constexpr std::chrono::milliseconds kListDeadline{8000};

    SheetFileState of(const QString& location);
    // The state of a sheet told at once, with no server to ask (a file: one stat); empty for a
    // database, which is looked at with the others of its server (of(locations)).
    static std::optional<SheetFileState> atOnce(const QString& location);
    // Every location at once, in their order: a file with one stat, the databases of each server
    // with one connection and one catalogue query. A server that does not answer before
    // `deadline` (for the whole pass) is unreachable, and so is every server after it.
    std::vector<SheetFileState> of(const QStringList& locations,
                                   std::chrono::milliseconds deadline = kListDeadline);

  private:
    QHash<QString, QString> m_downServers;  // "host:port" -> why
};

}  // namespace ds
