#include "Workload.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <map>
#include <vector>

namespace ds::many {
namespace {

const QString kMark = QStringLiteral("many-clients");
constexpr qint64 kStore = 1;

struct Line {
    qint64 product = 0;
    qint64 quantity = 0;
};

struct Bill {
    bool receipt = true;  // goods receipt, else a sale
    QString code;
    std::vector<Line> lines;
};

QString billRemark(const QString& run) { return kMark + QLatin1Char(' ') + run; }

std::vector<qint64> preparedProducts(db::Connection& c) {
    std::vector<qint64> ids;
    for (const auto& r :
         c.query(QStringLiteral("SELECT productDesID FROM productDes WHERE remark=? "
                                "ORDER BY productDesID"),
                 {kMark}))
        ids.push_back(r.integer(QStringLiteral("productDesID")));
    return ids;
}

// Lines in product order: two clients moving the same stock lines lock them in one order, so
// they wait for each other instead of deadlocking.
Bill randomBill(const std::vector<qint64>& products, const QString& code) {
    auto* rnd = QRandomGenerator::global();
    Bill b;
    b.receipt = rnd->bounded(100) < 55;
    b.code = code;
    const int n = 1 + rnd->bounded(5);
    std::vector<qint64> picked;
    while (static_cast<int>(picked.size()) < n) {
        const qint64 p = products[rnd->bounded(static_cast<int>(products.size()))];
        if (std::find(picked.begin(), picked.end(), p) == picked.end()) picked.push_back(p);
    }
    std::sort(picked.begin(), picked.end());
    for (qint64 p : picked) b.lines.push_back({p, 1 + rnd->bounded(20)});
    return b;
}

double priceOf(qint64 product) { return 10.0 + static_cast<double>(product % 50); }

// One bill with its stock movements, in the caller's transaction.
void writeBill(db::Connection& c, const Bill& b, const QString& remark) {
    const QDateTime now = QDateTime::currentDateTime();
    double amount = 0;
    for (const auto& l : b.lines) amount += priceOf(l.product) * static_cast<double>(l.quantity);
    if (b.receipt) {
        c.execute(
            QStringLiteral("INSERT INTO productEnterRecord (productEnterRecordCode, enterDate,"
                           " systemDate, supplierID, operatorID, amount, gooldsAmount,"
                           " billKind, billState, remark) VALUES (?,?,?,1,1,?,?,8,0,?)"),
            {b.code, now, now, amount, amount, remark});
    } else {
        c.execute(QStringLiteral("INSERT INTO [order] (orderCode, billKind, billState, customerID,"
                                 " storeID, orderDate, operatorID, amount, remark)"
                                 " VALUES (?,21,0,1,?,?,1,?,?)"),
                  {b.code, kStore, now, amount, remark});
    }
    const qint64 id = c.lastInsertRowId();
    int item = 0;
    for (const auto& l : b.lines) {
        const double price = priceOf(l.product),
                     lineAmount = price * static_cast<double>(l.quantity);
        if (b.receipt) {
            c.execute(
                QStringLiteral("INSERT INTO productEnterRecordDet (productEnterRecordID,"
                               " itemNo, productDesID, storeID, lot, price, quantity,"
                               " goodsAmount, amount) VALUES (?,?,?,?,?,?,?,?,?)"),
                {id, ++item, l.product, kStore, b.code, price, l.quantity, lineAmount, lineAmount});
        } else {
            // A sale reads the stock it sells from, as the sales window does.
            c.scalar(QStringLiteral("SELECT stockQuantity FROM stockProduct WHERE productDesID=?"
                                    " AND storeID=?"),
                     {l.product, kStore});
            c.execute(QStringLiteral("INSERT INTO orderDet (orderID, itemNo, productDesID,"
                                     " storeID, lot, price, stockQty, amount)"
                                     " VALUES (?,?,?,?,?,?,?,?)"),
                      {id, ++item, l.product, kStore, b.code, price, l.quantity, lineAmount});
        }
        const qint64 delta = b.receipt ? l.quantity : -l.quantity;
        const int n = c.execute(QStringLiteral("UPDATE stockProduct SET stockQuantity ="
                                               " stockQuantity + ? WHERE productDesID=? AND"
                                               " storeID=?"),
                                {delta, l.product, kStore});
        if (n != 1)
            throw AppError(ErrNo::CommandError, kMark,
                           QStringLiteral("库存行数为 %1（产品 %2）").arg(n).arg(l.product));
    }
}

QString logLine(const Bill& b) {
    QStringList parts;
    for (const auto& l : b.lines) parts << QStringLiteral("%1:%2").arg(l.product).arg(l.quantity);
    return (b.receipt ? QStringLiteral("R ") : QStringLiteral("S ")) + b.code + QLatin1Char(' ') +
           parts.join(QLatin1Char(','));
}

void sleepUntil(qint64 ms) {
    const qint64 wait = ms - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
}

}  // namespace

void prepareSheet(db::Connection& c, int products) {
    db::Transaction t(c);
    if (!c.scalar(QStringLiteral("SELECT count(*) FROM store WHERE storeID=?"), {kStore}).toInt())
        c.execute(QStringLiteral("INSERT INTO store (storeID, storeCode, storeName, remark)"
                                 " VALUES (?,'MC','多客户测试库',?)"),
                  {kStore, kMark});
    const int have = static_cast<int>(preparedProducts(c).size());
    for (int i = have + 1; i <= products; ++i) {
        const QString code = QStringLiteral("MC%1").arg(i, 5, 10, QLatin1Char('0'));
        c.execute(QStringLiteral("INSERT INTO productDes (productCode, productName, unit,"
                                 " inPrice, outPrice, remark) VALUES (?,?,'个',?,?,?)"),
                  {code, QStringLiteral("测试产品 ") + code, 10.0, 12.0, kMark});
        const qint64 id = c.scalar(QStringLiteral("SELECT productDesID FROM productDes WHERE "
                                                  "productCode=?"),
                                   {code})
                              .toLongLong();
        c.execute(QStringLiteral("INSERT INTO stockProduct (productDesID, storeID, lot, price,"
                                 " stockQuantity) VALUES (?,?,'MC',10,0)"),
                  {id, kStore});
    }
    t.commit();
}

QHash<qint64, double> stockByProduct(db::Connection& c) {
    QHash<qint64, double> stock;
    for (const auto& r : c.query(QStringLiteral("SELECT s.productDesID AS p, s.stockQuantity AS q"
                                                " FROM stockProduct s INNER JOIN productDes d ON"
                                                " d.productDesID=s.productDesID WHERE d.remark=?"
                                                " AND s.storeID=?"),
                                 {kMark, kStore}))
        stock[r.integer(QStringLiteral("p"))] += r.number(QStringLiteral("q"));
    return stock;
}

ClientTotals runClient(const Opener& open, const QString& run, int client, qint64 startMs,
                       qint64 untilMs, const QString& log) {
    QFile out(log);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw AppError(ErrNo::PermissionDenied, kMark, QStringLiteral("无法写入 ") + log);
    ClientTotals t;
    auto note = [&](const QString& line) {
        out.write((line + QLatin1Char('\n')).toUtf8());
        out.flush();
    };
    std::unique_ptr<db::Connection> c = open();
    const std::vector<qint64> products = preparedProducts(*c);
    if (products.size() < 5)
        throw AppError(ErrNo::CommandError, kMark, QStringLiteral("账套没有准备好测试产品。"));
    const QString remark = billRemark(run);
    sleepUntil(startMs);
    for (qint64 n = 1; QDateTime::currentMSecsSinceEpoch() < untilMs; ++n) {
        const Bill b = randomBill(products, QStringLiteral("%1-%2-%3").arg(run).arg(client).arg(n));
        for (;;) {
            try {
                if (!c || !c->isOpen()) c = open();
                db::Transaction tr(*c);
                writeBill(*c, b, remark);
                tr.commit();
                note(logLine(b));
                ++t.commits;
                break;
            } catch (const AppError& e) {
                if (e.number() == ErrNo::ExclusivelyLocked &&
                    QDateTime::currentMSecsSinceEpoch() < untilMs) {
                    ++t.retries;
                    QThread::msleep(1 + QRandomGenerator::global()->bounded(10));
                    continue;
                }
                if (e.number() == ErrNo::ExclusivelyLocked) break;  // time is up: not run
                ++t.errors;
                note(
                    QStringLiteral("ERR %1 %2 %3")
                        .arg(b.code)
                        .arg(e.number())
                        .arg(
                            QString(e.description()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
                // A connection that broke is opened afresh for the next bill.
                if (e.number() == ErrNo::PathNotValid) c.reset();
                break;
            }
        }
    }
    note(QStringLiteral("END %1 %2 %3").arg(t.commits).arg(t.retries).arg(t.errors));
    return t;
}

namespace {

struct Logged {
    QHash<QString, Bill> bills;  // by code
};

void readLog(const QString& path, Logged& logged, CheckResult& r) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        r.complete = false;
        r.problems << QStringLiteral("日志缺失：") + path;
        return;
    }
    bool ended = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList w = line.split(QLatin1Char(' '));
        if (w.size() == 4 && w[0] == QLatin1String("END")) {
            ended = true;
            r.commits += w[1].toLongLong();
            r.retries += w[2].toLongLong();
            r.errors += w[3].toLongLong();
        } else if (w.size() >= 2 && w[0] == QLatin1String("ERR")) {
            if (r.problems.size() < 20) r.problems << line;
        } else if (w.size() == 3 && (w[0] == QLatin1String("R") || w[0] == QLatin1String("S"))) {
            Bill b;
            b.receipt = w[0] == QLatin1String("R");
            b.code = w[1];
            for (const QString& p : w[2].split(QLatin1Char(','))) {
                const QStringList pq = p.split(QLatin1Char(':'));
                b.lines.push_back({pq.value(0).toLongLong(), pq.value(1).toLongLong()});
            }
            if (logged.bills.contains(b.code)) ++r.doubled;  // a client logged one bill twice
            logged.bills.insert(b.code, b);
        }
    }
    if (!ended) {
        r.complete = false;
        r.problems << QStringLiteral("客户端未正常结束：") + path;
    }
}

// The bills of this run as the sheet holds them: code -> lines in item order, and how often
// each code is there.
void readSheet(db::Connection& c, const QString& remark, bool receipts,
               QHash<QString, std::vector<Line>>& lines, QHash<QString, int>& headers,
               CheckResult& r) {
    const QString head =
        receipts ? QStringLiteral(
                       "SELECT productEnterRecordCode AS code FROM "
                       "productEnterRecord WHERE remark=?")
                 : QStringLiteral("SELECT orderCode AS code FROM [order] WHERE remark=?");
    for (const auto& row : c.query(head, {remark})) ++headers[row.text(QStringLiteral("code"))];
    const QString det =
        receipts ? QStringLiteral(
                       "SELECT h.productEnterRecordCode AS code, d.itemNo AS item,"
                       " d.productDesID AS p, d.quantity AS q FROM productEnterRecordDet d"
                       " INNER JOIN productEnterRecord h ON h.productEnterRecordID="
                       "d.productEnterRecordID WHERE h.remark=? ORDER BY 1, 2")
                 : QStringLiteral(
                       "SELECT h.orderCode AS code, d.itemNo AS item, d.productDesID AS p,"
                       " d.stockQty AS q FROM orderDet d INNER JOIN [order] h ON"
                       " h.orderID=d.orderID WHERE h.remark=? ORDER BY 1, 2");
    QHash<QString, qint64> lastItem;
    for (const auto& row : c.query(det, {remark})) {
        const QString code = row.text(QStringLiteral("code"));
        const qint64 item = row.integer(QStringLiteral("item"));
        if (lastItem.contains(code) && lastItem[code] == item) ++r.doubled;
        lastItem[code] = item;
        lines[code].push_back({row.integer(QStringLiteral("p")),
                               static_cast<qint64>(row.number(QStringLiteral("q")))});
    }
}

bool sameLines(const std::vector<Line>& a, const std::vector<Line>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].product != b[i].product || a[i].quantity != b[i].quantity) return false;
    return true;
}

}  // namespace

CheckResult checkRun(db::Connection& c, const QString& run, const QStringList& logs,
                     const QHash<qint64, double>& before) {
    CheckResult r;
    Logged logged;
    for (const QString& l : logs) readLog(l, logged, r);
    const QString remark = billRemark(run);
    QHash<QString, std::vector<Line>> lines;
    QHash<QString, int> headers;
    readSheet(c, remark, true, lines, headers, r);
    readSheet(c, remark, false, lines, headers, r);

    QHash<qint64, double> expected = before;
    for (const Bill& b : std::as_const(logged.bills)) {
        ++r.bills;
        r.lines += static_cast<qint64>(b.lines.size());
        for (const auto& l : b.lines)
            expected[l.product] += static_cast<double>(b.receipt ? l.quantity : -l.quantity);
        const int n = headers.value(b.code);
        if (n == 0 || !sameLines(lines.value(b.code), b.lines)) {
            ++r.missing;
            if (r.problems.size() < 20) r.problems << QStringLiteral("账单不符：") + b.code;
        }
        if (n > 1) ++r.doubled;
    }
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!logged.bills.contains(it.key())) {
            ++r.unexpected;
            if (r.problems.size() < 20) r.problems << QStringLiteral("未记录的账单：") + it.key();
        }
    }

    const QHash<qint64, double> after = stockByProduct(c);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (qAbs(it.value() - expected.value(it.key())) > 1e-6) ++r.stockMismatch;

    // The stock of every prepared product against all bill lines of every run on this sheet.
    std::map<qint64, double> ledger;
    const QString in = QStringLiteral(
        "SELECT d.productDesID AS p, SUM(d.quantity) AS q FROM productEnterRecordDet d INNER JOIN "
        "productDes x ON x.productDesID=d.productDesID WHERE x.remark=? AND d.storeID=? GROUP BY "
        "d.productDesID");
    const QString outSql = QStringLiteral(
        "SELECT d.productDesID AS p, SUM(d.stockQty) AS q FROM orderDet d INNER JOIN productDes x"
        " ON x.productDesID=d.productDesID WHERE x.remark=? AND d.storeID=? GROUP BY "
        "d.productDesID");
    for (const auto& row : c.query(in, {kMark, kStore}))
        ledger[row.integer(QStringLiteral("p"))] += row.number(QStringLiteral("q"));
    for (const auto& row : c.query(outSql, {kMark, kStore}))
        ledger[row.integer(QStringLiteral("p"))] -= row.number(QStringLiteral("q"));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (qAbs(it.value() - ledger[it.key()]) > 1e-6) ++r.ledgerMismatch;
    return r;
}

}  // namespace ds::many
