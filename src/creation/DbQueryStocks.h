#pragma once
// The chain of views that sums up a data sheet's stock for the opening-stock bills: goods lent
// to customers and still out, plus every real stock line, per store, product and batch.
#include <QString>
#include <vector>

#include "dbtools/DbQuery.h"

namespace ds {

namespace db {
class Connection;
}

class DbQueryStocks {
  public:
    // True: the Jet form the program runs on; false: the server-database form.
    bool IsJetForm = true;

    // The six definitions in the order they build on each other.
    std::vector<DbQuery> Queries() const;

    // Makes the chain available on `conn` as temporary views: they live with the connection
    // only, so the source data sheet's file is never changed by an import. Views already
    // present on the connection are kept.
    void AddView(db::Connection& conn) const;

    // Name of the view whose presence means the chain is there.
    static QString FlagViewName() { return QStringLiteral("Import_Sheet_Flag"); }
    // Source of both opening-stock bills.
    static QString FinalViewName() { return QStringLiteral("Import_Sheet_Final"); }

  private:
    QString LendingLinesSql() const;
};

}  // namespace ds
