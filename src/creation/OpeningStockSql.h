#pragma once
// The statements of the opening stock: the final stock rows of the stock views computed once
// into a temporary table, and the two bills written from it into the new data sheet (attached
// to the source's connection under `target`). Shared with the benchmark, whose reference runs
// the same statements in one transaction with the table imports and nothing else.
#include <QString>

namespace ds::OpeningStockSql {

// The temporary table holding the rows of Import_Sheet_Final.
QString RowsTable();
// Creates and fills RowsTable from Import_Sheet_Final (the views must be there). Its columns
// carry no type, so every value is kept exactly as the view gave it.
QString MaterialiseScript();
// Whether RowsTable has a line for bill `billId` (1: qty>0, 2: qty<0).
QString AnyLineSql(int billId);
// The lines of bill `billId` into target.productEnterRecordDet, numbered in the order they are
// written; the zero date the views put for a missing date becomes NULL again.
QString DetailInsertSql(int billId, const QString& target);
// The bill's header with its totals; parameters: bill id, code, enter date, system date, audit
// date, bill kind, edit time, remark.
QString HeaderInsertSql(const QString& target);
// The key counters after the bills: parameter: the last bill id.
QString BillCounterSql(const QString& target);
QString DetailCounterSql(const QString& target);

}  // namespace ds::OpeningStockSql
