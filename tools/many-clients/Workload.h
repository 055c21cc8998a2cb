#pragma once
// The work of one client of ds-many-clients: goods receipts (productEnterRecord with its lines)
// and sales (order with its lines), each bill in one transaction with the stock lines it moves,
// and the check afterwards that every bill a client saw committed is there exactly once and the
// stock moved by exactly what those bills say.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"

namespace ds::many {

// One store, `products` products with one stock line each (remark "many-clients"). Rows that
// are there already stay: a sheet is prepared once and run against many times.
void prepareSheet(db::Connection& c, int products);

// Stock of the prepared products in their store (productDesID -> quantity).
QHash<qint64, double> stockByProduct(db::Connection& c);

struct ClientTotals {
    qint64 commits = 0;
    qint64 retries = 0;  // transactions rolled back on a lock conflict and run again
    qint64 errors = 0;   // anything else that failed
};

using Opener = std::function<std::unique_ptr<db::Connection>()>;

// Waits until `startMs`, runs bills until `untilMs` (milliseconds since the epoch) and appends
// one line per committed bill to `log` (flushed right after the commit returned), an "ERR"
// line per failure and a last line "END commits retries errors". Bills carry the remark
// "many-clients <run>" and the code "<run>-<client>-<n>", so runs on one sheet never mix.
ClientTotals runClient(const Opener& open, const QString& run, int client, qint64 startMs,
                       qint64 untilMs, const QString& log);

struct CheckResult {
    qint64 bills = 0;           // committed bills the clients logged
    qint64 lines = 0;           // their lines
    qint64 missing = 0;         // logged bills not in the sheet, or with other lines
    qint64 doubled = 0;         // bills or lines there more than once
    qint64 unexpected = 0;      // bills of this run that no client logged
    qint64 stockMismatch = 0;   // products whose stock did not move by the logged lines
    qint64 ledgerMismatch = 0;  // products whose stock disagrees with the sheet's bill lines
    qint64 commits = 0, retries = 0, errors = 0;
    bool complete = true;  // every client wrote its END line
    QStringList problems;
    bool ok() const {
        return complete && missing == 0 && doubled == 0 && unexpected == 0 && stockMismatch == 0 &&
               ledgerMismatch == 0 && errors == 0;
    }
};

// Compares the clients' logs with the sheet. `before` is stockByProduct() before the run.
CheckResult checkRun(db::Connection& c, const QString& run, const QStringList& logs,
                     const QHash<qint64, double>& before);

}  // namespace ds::many
