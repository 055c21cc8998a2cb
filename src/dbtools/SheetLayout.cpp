#include "dbtools/SheetLayout.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>

#include "platform/db/Connection.h"

namespace ds::SheetLayout {
namespace {

struct Object {
    QString type;   // table, index, view, trigger
    QString name;   // as written in the file
    QString shape;  // table: its columns; index: its statement, compared as written
};

// Objects by lower-case name (names compare without regard to case in the engine).
struct Layout {
    QMap<QString, Object> objects;
    QMap<QString, QMap<QString, QString>> columns;  // table -> column -> "TYPE notnull pk"
    QMap<QString, QStringList> columnOrder;         // table -> columns in order, as written
    QString version;
};

QString simplified(const QString& sql) { return sql.simplified().toLower(); }

Layout layoutOf(db::Connection& c) {
    Layout l;
    // The engine's statistics tables come and go with ANALYZE and say nothing of the layout.
    for (const auto& r :
         c.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                "WHERE substr(name, 1, 11) <> 'sqlite_stat' ORDER BY name"))) {
        Object o{r.value(0).toString(), r.value(1).toString(), QString()};
        if (o.type == QLatin1String("index"))
            o.shape = r.value(2).toString().toLower() + QLatin1Char(' ') +
                      simplified(r.value(3).toString());
        l.objects.insert(o.name.toLower(), o);
    }
    for (const Object& o : l.objects) {
        if (o.type != QLatin1String("table")) continue;
        const QString table = o.name.toLower();
        for (const auto& r : c.query(QStringLiteral("SELECT name, type, \"notnull\", pk, hidden "
                                                    "FROM pragma_table_xinfo(?)"),
                                     {o.name})) {
            const QString col = r.value(0).toString();
            l.columns[table].insert(col.toLower(),
                                    r.value(1).toString().toUpper() + QStringLiteral(" notnull=") +
                                        r.value(2).toString() + QStringLiteral(" pk=") +
                                        r.value(3).toString() + QStringLiteral(" hidden=") +
                                        r.value(4).toString());
            l.columnOrder[table] << col;
        }
    }
    if (l.objects.contains(QStringLiteral("datasheetversion"))) {
        const auto v = c.queryOne(QStringLiteral("SELECT version FROM DataSheetVersion"));
        if (v) l.version = v->value(0).toString().trimmed();
    }
    return l;
}

QString typeName(const QString& type) {
    if (type == QLatin1String("table")) return QStringLiteral("表");
    if (type == QLatin1String("index")) return QStringLiteral("索引");
    if (type == QLatin1String("view")) return QStringLiteral("视图");
    if (type == QLatin1String("trigger")) return QStringLiteral("触发器");
    return QStringLiteral("对象");
}

QString quoted(const QString& s) { return QStringLiteral("“") + s + QStringLiteral("”"); }

// What runs or reads through never belongs in a sheet, whatever the template holds.
QString runnable(const Layout& file) {
    if (file.objects.contains(QStringLiteral("usyslinkedtables")))
        return QStringLiteral("文件带有链接表目录（usysLinkedTables），不是账套文件。");
    for (const Object& o : file.objects)
        if (o.type == QLatin1String("trigger") || o.type == QLatin1String("view"))
            return QStringLiteral("文件中含有") + typeName(o.type) + quoted(o.name) +
                   QStringLiteral("，账套文件中不应有") + typeName(o.type) + QStringLiteral("。");
    return QString();
}

QString columnsDiffer(const QString& table, const Layout& file, const Layout& tmpl) {
    const auto& have = file.columns.value(table);
    const auto& want = tmpl.columns.value(table);
    const QString name = quoted(tmpl.objects.value(table).name);
    for (const QString& col : tmpl.columnOrder.value(table)) {
        const QString key = col.toLower();
        if (!have.contains(key))
            return QStringLiteral("表") + name + QStringLiteral("缺少列") + quoted(col) +
                   QStringLiteral("。");
        if (have.value(key) != want.value(key))
            return QStringLiteral("表") + name + QStringLiteral("的列") + quoted(col) +
                   QStringLiteral("与账套模板不同（") + have.value(key).section(' ', 0, 0) +
                   QStringLiteral("，应为 ") + want.value(key).section(' ', 0, 0) +
                   QStringLiteral("）。");
    }
    for (const QString& col : file.columnOrder.value(table))
        if (!want.contains(col.toLower()))
            return QStringLiteral("表") + name + QStringLiteral("有账套模板中没有的列") +
                   quoted(col) + QStringLiteral("。");
    const auto lower = [](QStringList l) {
        for (QString& s : l) s = s.toLower();
        return l;
    };
    if (lower(file.columnOrder.value(table)) != lower(tmpl.columnOrder.value(table)))
        return QStringLiteral("表") + name + QStringLiteral("的列顺序与账套模板不同。");
    return QString();
}

QString differs(const Layout& file, const Layout& tmpl) {
    if (file.version != tmpl.version)
        return QStringLiteral("账套版本是") + quoted(file.version) +
               QStringLiteral("，本程序的账套模板是") + quoted(tmpl.version) + QStringLiteral("。");
    for (const Object& o : tmpl.objects) {
        const QString key = o.name.toLower();
        if (!file.objects.contains(key) || file.objects.value(key).type != o.type)
            return QStringLiteral("文件中缺少") + typeName(o.type) + quoted(o.name) +
                   QStringLiteral("。");
    }
    for (const Object& o : file.objects)
        if (!tmpl.objects.contains(o.name.toLower()))
            return QStringLiteral("文件中有账套模板中没有的") + typeName(o.type) + quoted(o.name) +
                   QStringLiteral("。");
    for (const Object& o : tmpl.objects) {
        const QString key = o.name.toLower();
        if (o.type == QLatin1String("table")) {
            const QString why = columnsDiffer(key, file, tmpl);
            if (!why.isEmpty()) return why;
        } else if (file.objects.value(key).shape != o.shape) {
            return typeName(o.type) + quoted(o.name) + QStringLiteral("与账套模板不同。");
        }
    }
    return QString();
}

bool validText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(bytes);
    return !utf8.hasError() && !s.contains(QChar(0));
}

// The sheet's own registration: one row, every value of its column's type, texts readable.
QString registrationProblem(db::Connection& c, const Layout& file) {
    const QString table = QStringLiteral("system_datasheet");
    if (!file.columns.contains(table)) return QStringLiteral("文件中没有账套的登记信息。");
    const auto count = c.scalar(QStringLiteral("SELECT count(*) FROM System_DataSheet")).toInt();
    // None: nothing to register (told by the consumers); more than one: whose file is it?
    if (count == 0) return QString();
    if (count != 1) return QStringLiteral("账套的登记信息应为一行，文件中有 %1 行。").arg(count);
    for (const QString& col : file.columnOrder.value(table)) {
        const QString declared = file.columns.value(table).value(col.toLower()).section(' ', 0, 0);
        const bool text = declared == QLatin1String("TEXT");
        const bool number =
            declared == QLatin1String("INTEGER") || declared == QLatin1String("BOOLEAN");
        if (!text && !number) continue;  // dates: checked where they are read
        const QString quotedCol =
            QLatin1Char('"') + QString(col).replace('"', "\"\"") + QLatin1Char('"');
        const auto row =
            c.queryOne(QStringLiteral("SELECT typeof(") + quotedCol + QStringLiteral("), CAST(") +
                       quotedCol + QStringLiteral(" AS BLOB) FROM System_DataSheet"));
        const QString type = row ? row->value(0).toString() : QString();
        const bool ok =
            type == QLatin1String("null") ||
            (text && type == QLatin1String("text") && validText(row->value(1).toByteArray())) ||
            (number && type == QLatin1String("integer"));
        if (!ok)
            return QStringLiteral("账套登记信息中的") + quoted(col) + QStringLiteral("不是有效的") +
                   (text ? QStringLiteral("文字") : QStringLiteral("数值")) + QStringLiteral("。");
    }
    const auto guid = c.queryOne(QStringLiteral("SELECT [GUID] FROM System_DataSheet"));
    QString digits = guid ? guid->value(0).toString().trimmed() : QString();
    digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex32.match(digits).hasMatch())
        return QStringLiteral("账套登记信息中的标识（GUID）无效。");
    return QString();
}

}  // namespace

QString Mismatch(db::Connection& file, const QString& templatePath) {
    const Layout have = layoutOf(file);
    QString why = runnable(have);
    if (why.isEmpty() && !templatePath.isEmpty()) {
        auto t = db::Connection::openOutside(templatePath);
        why = differs(have, layoutOf(*t));
    }
    if (why.isEmpty()) why = registrationProblem(file, have);
    return why;
}

}  // namespace ds::SheetLayout
