#pragma once
// "清空数据": a data sheet starts afresh but keeps what took years to enter. The business records
// (bills of every kind with their lines, stock lines, lending and return bills, orders) go; the
// master data, settings, operators and rights, print settings and the sheet's own registration
// stay. Optionally the stock as it was (goods still lent out included) becomes the opening stock,
// booked by the same stock views and bills as a creation that imports stock.
//
// Safety: a verified backup is written first; the sheet's exclusive in-use lock is held from the
// first check to the last step; the change is made on a copy beside the sheet, checked, made
// durable and renamed over the sheet in one step. A crash at any instant leaves either the old
// sheet or the cleared one under the registered path.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace ds {

class DataSheet;

class DataSheetClear {
  public:
    struct Outcome {
        bool done = false;
        QString backupPath;       // the backup written first (also kept after a failure)
        int inboundLines = 0;     // lines of opening bill 1
        int outboundLines = 0;    // lines of opening bill 2
        int32_t errorNumber = 0;  // the failure's number when not done
    };

    // The tables of business records a clear empties, lines before their bills.
    static const QStringList& BusinessTables();

    // Clears the data-sheet file at `sheetPath`, writing the backup into `backupFolder` first.
    // Raises AppError with a Chinese description; the sheet is unchanged then.
    static Outcome Run(const QString& sheetPath, bool openingStock, const QString& backupFolder);

    // The command of the window and the command line (the confirmation is the caller's): refuses
    // what cannot be cleared, takes the backup folder (blank: the default one, asked for once),
    // clears, and shows the result or the failure.
    static Outcome ClearDataSheet(const DataSheet& sheet, bool openingStock,
                                  const QString& backupFolder = {});
};

// Why a whole-sheet command (`action`: "清空数据", "压缩") cannot run on this registered sheet:
// recycled, a client link sheet, or its file is gone (then `fileMissing`, when given, is set).
// Empty when it can.
QString RefuseSheetCommand(const DataSheet& sheet, const QString& action,
                           bool* fileMissing = nullptr);

}  // namespace ds
