#include "admin/AdminCli.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <functional>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "admin/AdminHost.h"
#include "app/AppState.h"
#include "databook/DataBook.h"
#include "databook/FileRecovery.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

namespace ds::admin {
namespace {

struct CommandSpec {
    QStringList flags;
    QStringList values;
    bool takesOptionList = false;
    int (AdminCommands::*run)(const Invocation&);
};

const QMap<QString, CommandSpec>& commands() {
    static const QMap<QString, CommandSpec> c = {
        {QStringLiteral("list"), {{"recycler", "hidden", "json"}, {}, false, &AdminCommands::list}},
        {QStringLiteral("create"),
         {{"blank", "sample", "hidden"},
          {"name", "code", "company", "folder", "remark", "import-from", "import"},
          true,
          &AdminCommands::create}},
        {QStringLiteral("edit"),
         {{}, {"name", "code", "folder", "remark", "company"}, false, &AdminCommands::edit}},
        {QStringLiteral("delete"), {{"recycle", "permanent"}, {}, false, &AdminCommands::remove}},
        {QStringLiteral("undo"), {{}, {"folder"}, false, &AdminCommands::undo}},
        {QStringLiteral("hide"), {{}, {}, false, &AdminCommands::hide}},
        {QStringLiteral("show"), {{}, {}, false, &AdminCommands::show}},
        {QStringLiteral("repair"), {{}, {}, false, &AdminCommands::repair}},
        {QStringLiteral("backup"), {{"all"}, {"to", "keep"}, false, &AdminCommands::backup}},
        {QStringLiteral("restore"),
         {{}, {"name", "code", "company", "folder", "remark"}, false, &AdminCommands::restore}},
        {QStringLiteral("verify"), {{"all"}, {}, false, &AdminCommands::verify}},
    };
    return c;
}

const QStringList kGlobalFlags = {QStringLiteral("yes"), QStringLiteral("help")};
const QStringList kGlobalValues = {QStringLiteral("program-folder"), QStringLiteral("settings")};

void writeTo(FILE* f, const QString& text) {
    std::fputs(text.toUtf8().constData(), f);
    std::fflush(f);
}

// Splits the arguments; false with `error` set on a malformed command line.
bool parse(const QStringList& args, Invocation& inv, QString& error) {
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnded || !a.startsWith(QStringLiteral("--")) || a == QLatin1String("-")) {
            if (inv.command.isEmpty() && !optionsEnded)
                inv.command = a;
            else
                inv.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString key = a.mid(2);
        QString value;
        bool inlineValue = false;
        if (const int eq = key.indexOf(QLatin1Char('=')); eq >= 0) {
            value = key.mid(eq + 1);
            key = key.left(eq);
            inlineValue = true;
        }
        const auto found = commands().constFind(inv.command);
        const CommandSpec* cmd = found != commands().constEnd() ? &found.value() : nullptr;
        const bool isFlag = kGlobalFlags.contains(key) || (cmd && cmd->flags.contains(key));
        const bool isValue = kGlobalValues.contains(key) || (cmd && cmd->values.contains(key)) ||
                             (cmd && cmd->takesOptionList && key == QLatin1String("option"));
        if (isFlag) {
            if (inlineValue) {
                error = QStringLiteral("选项 --") + key + QStringLiteral(" 不带值。");
                return false;
            }
            inv.flags.insert(key);
        } else if (isValue) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("选项 --") + key + QStringLiteral(" 需要一个值。");
                    return false;
                }
                value = args[++i];
            }
            // Paths are stored in the data book and outlive this run's working folder: they are
            // taken as absolute paths.
            static const QStringList pathKeys = {QStringLiteral("folder"), QStringLiteral("to"),
                                                 QStringLiteral("import-from")};
            if (pathKeys.contains(key) && !value.trimmed().isEmpty())
                value = QFileInfo(value.trimmed()).absoluteFilePath();
            if (key == QLatin1String("option"))
                inv.options << value;
            else
                inv.values.insert(key, value);
        } else {
            error = QStringLiteral("未知选项 --") + key +
                    (inv.command.isEmpty()
                         ? QString()
                         : QStringLiteral("（命令 ") + inv.command + QStringLiteral("）"));
            return false;
        }
    }
    return true;
}

// Points the run at the program folder and the settings, and opens the data book's registry.
int prepare(const Invocation& inv, AdminHost& host) {
    if (inv.given(QStringLiteral("settings"))) {
        const QString file = QFileInfo(inv.value(QStringLiteral("settings"))).absoluteFilePath();
        if (!QFileInfo(QFileInfo(file).absolutePath()).isDir()) {
            host.note(QStringLiteral("设置文件所在的文件夹不存在：") + file);
            return ExitNotFound;
        }
        Settings::useFile(file);
    }
    if (inv.given(QStringLiteral("program-folder"))) {
        const QString dir =
            QFileInfo(inv.value(QStringLiteral("program-folder"))).absoluteFilePath();
        if (!QFileInfo(dir).isDir()) {
            host.note(QStringLiteral("程序文件夹不存在：") + dir);
            return ExitNotFound;
        }
        setProgramFolder(dir);
    }
    // Creating the registry prepares the folder tree: only inside a laid-out program folder.
    const QString bookFile = programFolder() + QStringLiteral("/DataBook/DataBook.ztb");
    if (!QFileInfo(bookFile).isFile()) {
        host.note(QStringLiteral("程序文件夹中没有账套库文件：") + bookFile +
                  QStringLiteral("\n请用 --program-folder 指定安装的程序文件夹。"));
        return ExitNotFound;
    }
    gMainProKind = 0;
    gDataBook = std::make_unique<DataBook>();
    return ExitOk;
}

}  // namespace

QString helpText() {
    return QStringLiteral(
        "用法: datasheet-admin [--program-folder DIR] [--settings FILE] [--yes] 命令 [参数]\n"
        "\n"
        "账套管理器的管理员命令行：供脚本和定时任务使用，调用与账套管理器相同的操作。\n"
        "程序文件夹默认为本程序所在的文件夹；设置默认取当前用户的设置存储。\n"
        "从不读取标准输入。管理器的每条消息连同标题写到标准错误；需要确认的操作\n"
        "只有加 --yes 才会执行，否则按安全的回答（否/取消）处理。\n"
        "\n"
        "命令:\n"
        "  list [--recycler] [--hidden] [--json]\n"
        "        列出账套：代号、名称、大小、创建/修改日期、路径、GUID、状态\n"
        "  create --blank|--sample --name 名称 --company 企业名称 [--code 代号] [--folder DIR]\n"
        "        [--remark 说明] [--hidden] [--option 代码=值 ...]\n"
        "        [--import-from 账套文件 --import products,customers,suppliers,stock,in-price,\n"
        "                                         out-price,settings,print|all]\n"
        "        创建账套；成功时在标准输出打印新账套的 GUID\n"
        "  edit GUID [--name 名称] [--code 代号] [--folder DIR] [--remark 说明] [--company "
        "企业名称]\n"
        "  delete GUID [--recycle|--permanent]   删除（默认放入回收站）；需要 --yes\n"
        "  undo GUID [--folder DIR]              撤消删除；原文件夹已不存在时还原到 DIR\n"
        "  hide GUID | show GUID                 隐藏 / 显示账套\n"
        "  repair GUID|FILE                      修复（压缩）账套文件\n"
        "  backup GUID|--all [--to DIR] [--keep N]\n"
        "        写入经过校验的一致备份（文件名带备份时刻）；DIR 默认为设置中的默认备份文件夹。\n"
        "        --keep N：之后只保留该账套最新的 N 个由本命令生成的备份，其他文件一概不动\n"
        "  restore FILE [--name 名称] [--code 代号] [--folder DIR] [--remark 说明] [--company "
        "企业名称]\n"
        "        从备份文件或账套文件恢复并登记账套；成功时打印 GUID\n"
        "  verify GUID|--all|FILE                完整性检查，每个文件一行：正常 / 损坏 / 丢失\n"
        "\n"
        "全局选项:\n"
        "  --program-folder DIR   安装的程序文件夹\n"
        "  --settings FILE        使用这个 ini 文件代替当前用户的设置存储\n"
        "  --yes                  对所有确认问题回答“是/确定”\n"
        "  --help                 显示本帮助\n"
        "\n"
        "退出状态:\n"
        "  0 成功   1 失败（其他原因）   2 用法错误（含需要 --folder 的文件夹请求）\n"
        "  3 未找到（账套、文件或文件夹）   4 被拒绝（如账套名称重复、同名文件已存在）\n"
        "  5 文件正在使用中   6 文件损坏或不是有效的账套文件   7 未确认（请加 --yes）\n"
        "  处理多个账套时，返回第一个失败的状态。\n");
}

int runAdmin(const QStringList& arguments, FILE* out, FILE* err) {
    AdminHost host(err);
    Invocation inv;
    QString error;
    if (!parse(arguments, inv, error)) {
        host.note(error + QStringLiteral("\n用 --help 查看用法。"));
        return ExitUsage;
    }
    if (inv.has(QStringLiteral("help")) || inv.command == QLatin1String("help")) {
        writeTo(out, helpText());
        return ExitOk;
    }
    if (inv.command.isEmpty()) {
        writeTo(err, helpText());
        return ExitUsage;
    }
    if (!commands().contains(inv.command)) {
        host.note(QStringLiteral("未知命令：") + inv.command +
                  QStringLiteral("\n用 --help 查看用法。"));
        return ExitUsage;
    }
    host.assumeYes = inv.has(QStringLiteral("yes"));
    try {
        if (const int s = prepare(inv, host); s != ExitOk) return s;
        RecoverFileOperations();
        AdminCommands cmds(host, out);
        const int status = (cmds.*commands().value(inv.command).run)(inv);
        gDataBook.reset();
        return status;
    } catch (AppError& e) {
        // What reaches here is reported as the manager's top-level handlers do.
        e.extendSource(QStringLiteral("datasheet-admin"), inv.command);
        host.showErrorReport(e);
        gDataBook.reset();
        if (e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked)
            return ExitInUse;
        return ExitFailed;
    }
}

}  // namespace ds::admin
