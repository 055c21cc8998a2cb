#pragma once
// The detail lines of the two opening bills: which columns of the final stock view go into which
// columns of productEnterRecordDet. Shared with the benchmark, whose baseline runs the same text.

namespace ds::OpeningStockSql {

inline constexpr const char* kDetailSource =
    "  AS EXP1, productDesID, exp AS EXP101, storeID, lot, sterilizeDate, productDate AS EXP102, "
    "priceAmt, qty, proRegCode, sterilizeLot, sterilizeExp AS EXP103, serialCode, 100 AS EXP2, "
    "[priceAmt]*[qty] AS EXP3, [priceAmt]*[qty] AS EXP4, '良好' AS EXP5, '同意收货' AS EXP6, "
    "'有' AS EXP7, ABS(qty), priceAmt ";
inline constexpr const char* kDetailColumns =
    "productEnterRecordID, productDesID, exp, storeID, lot, sterilizeDate, productDate, price, "
    "quantity, proRegCode, sterilizeLot, sterilizeExp, serialCode, disc, goodsAmount, amount, "
    "qltDes, chkResult, certificate, stockQty, oriPrice ";

}  // namespace ds::OpeningStockSql
