// The Jet translation for SQLite, which runs on every prepare, against the regular expressions it
// replaced (kept below as the reference): the program's own kinds of statements, those the
// dialect leaves alone and those with a rewrite, each translated many times, ours and the
// reference alternately. Prints the medians of wall and processor time and their ratios.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/db/jet/JetSql.h"

namespace {

// ---------------------------------------------------------------- the reference

template <typename Fn>
QString outsideLiterals(const QString& sql, Fn fn) {
    QString out;
    QString chunk;
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            out += fn(chunk);
            chunk.clear();
            int j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else {
            chunk += c;
            ++i;
        }
    }
    out += fn(chunk);
    return out;
}

QString referenceChunk(const QString& chunk) {
    static const QRegularExpression deleteStar(QStringLiteral("\\bDELETE\\s+\\*\\s+FROM\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression isNull(QStringLiteral("\\bIsNull\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dateLit(QStringLiteral(
        "#(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?#"));
    QString s = chunk;
    s.replace(deleteStar, QStringLiteral("DELETE FROM"));
    s.replace(isNull, QStringLiteral("JetIsNull("));
    QString out;
    qsizetype last = 0;
    auto it = dateLit.globalMatch(s);
    while (it.hasNext()) {
        auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        QDateTime dt(QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()),
                     QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
        out += QLatin1Char('\'') + ds::db::toStoredDate(dt) + QLatin1Char('\'');
        last = m.capturedEnd();
    }
    out += s.mid(last);
    return out;
}

QString referenceTranslate(const QString& jetSql) {
    static const QRegularExpression top(
        QStringLiteral("^(\\s*SELECT\\s+(?:DISTINCT\\s+)?)TOP\\s+(\\d+)\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = outsideLiterals(jetSql, referenceChunk);
    auto m = top.match(s);
    if (m.hasMatch()) {
        const QString n = m.captured(2);
        s = m.captured(1) + s.mid(m.capturedEnd());
        while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char(';'))) s.chop(1);
        s += QStringLiteral(" LIMIT ") + n;
    }
    return s;
}

// ---------------------------------------------------------------- the statements

// As the program writes them (data book, data sheets, import, views).
const char* const kPlain[] = {
    "SELECT * FROM System_DataSheet WHERE [GUID]=?",
    "SELECT DataSheetID, [GUID], Name, Code, Path, Remark, IsRecycler, IsPublic, CreateDate, "
    "DelDate FROM System_DataSheet ORDER BY DataSheetID",
    "UPDATE System_DataSheet SET Name=?, Code=?, Path=?, Remark=?, IsPublic=? WHERE [GUID]=?",
    "INSERT INTO backupLog (DataSheetGUID, BackupPath, BackupTime, SizeBytes, Verified) VALUES "
    "(?, ?, ?, ?, ?)",
    "SELECT COUNT(*) FROM temp.sqlite_schema WHERE type='view' AND name=?",
    "UPDATE usysCreateLinkTableFlag SET isCtreateOver=true  WHERE ID=1",
    "INSERT INTO [productEnterRecordDet] (productEnterRecordID, productDesID, lot, exp, "
    "quantity, price) SELECT ?, productDesID, IIf(lot Is Null,'',lot), IIf(exp Is "
    "Null,CDate(0),exp), stockQuantity, price FROM Import_Sheet_Final WHERE stockQuantity>0 AND "
    "storeID<>-1 ORDER BY productDesID, lot",
};
const char* const kRewritten[] = {
    "SELECT TOP 1 DataSheetID FROM System_DataSheet WHERE  [GUID]=? ",
    "SELECT TOP 1 version FROM softwareInfo",
    "DELETE *  FROM [customer]",
    "UPDATE MAX_ID SET maxID=(SELECT IIF(ISNULL(MAX(stockProuductID)),0,MAX(stockProuductID)) "
    "FROM stockProduct) WHERE tableName='stockProduct'",
    "SELECT * FROM [order] WHERE orderDate >= #1/1/2025# AND orderDate < #12/31/2025 23:59:59# "
    "AND remark<>'#1/1/2025#'",
};

struct Timing {
    double wallMs;
    double cpuMs;
};

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Keeps the translations from being optimised away.
volatile qsizetype g_sink = 0;

template <typename Fn>
Timing timeRounds(const std::vector<QString>& statements, int rounds, Fn translate) {
    QElapsedTimer clock;
    const double cpu = cpuNow();
    clock.start();
    for (int r = 0; r < rounds; ++r)
        for (const QString& s : statements) g_sink = g_sink + translate(s).size();
    return {clock.nsecsElapsed() / 1e6, cpuNow() - cpu};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void compare(const char* what, const std::vector<QString>& statements, int rounds, int runs) {
    std::vector<double> oursWall, oursCpu, refWall, refCpu;
    for (int run = 0; run < runs; ++run) {
        const Timing a = timeRounds(statements, rounds,
                                    [](const QString& s) { return ds::db::translateJet(s); });
        const Timing b = timeRounds(statements, rounds, referenceTranslate);
        oursWall.push_back(a.wallMs);
        oursCpu.push_back(a.cpuMs);
        refWall.push_back(b.wallMs);
        refCpu.push_back(b.cpuMs);
    }
    const double n = double(rounds) * double(statements.size());
    std::printf(
        "%-24s lexer %8.1f ms  regex %8.1f ms  ratio %.2f  (cpu %.1f / %.1f ms, ratio "
        "%.2f; %.2f µs per statement)\n",
        what, median(oursWall), median(refWall), median(oursWall) / median(refWall),
        median(oursCpu), median(refCpu), median(oursCpu) / median(refCpu),
        median(oursWall) * 1e3 / n);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<QString> plain, rewritten, all;
    for (const char* s : kPlain) plain.push_back(QString::fromUtf8(s));
    for (const char* s : kRewritten) rewritten.push_back(QString::fromUtf8(s));
    all = plain;
    all.insert(all.end(), rewritten.begin(), rewritten.end());
    int differ = 0;
    for (const QString& s : all) {
        if (ds::db::translateJet(s) == referenceTranslate(s)) continue;
        ++differ;
        std::printf("differs: %s\n  lexer: %s\n  regex: %s\n", qPrintable(s),
                    qPrintable(ds::db::translateJet(s)), qPrintable(referenceTranslate(s)));
    }
    std::printf("Jet to SQLite, %d rounds, median of %d runs\n", rounds, runs);
    compare("without rewrites", plain, rounds, runs);
    compare("with rewrites", rewritten, rounds, runs);
    compare("all", all, rounds, runs);
    return differ == 0 ? 0 : 1;
}
