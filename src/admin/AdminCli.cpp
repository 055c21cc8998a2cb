#include "admin/AdminCli.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <functional>
#include <memory>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "admin/AdminHost.h"
#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileRecovery.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupReader.h"
#include "dbtools/SecondCopy.h"
#include "platform/PlainFailure.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"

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
        {QStringLiteral("backup"),
         {{"all", "verify", "scheduled", "export", "drill"},
          {"to", "keep"},
          false,
          &AdminCommands::backup}},
        {QStringLiteral("restore"),
         {{},
          {"name", "code", "company", "folder", "remark", "over", "to"},
          false,
          &AdminCommands::restore}},
        {QStringLiteral("schedule"),
         {{"daily", "all", "verify", "no-verify", "drill", "no-drill"},
          {"weekly", "at", "sheets", "to", "keep"},
          false,
          &AdminCommands::schedule}},
        {QStringLiteral("verify"), {{"all"}, {}, false, &AdminCommands::verify}},
        {QStringLiteral("clear"), {{"no-opening-stock"}, {"to"}, false, &AdminCommands::clear}},
        {QStringLiteral("archive"), {{}, {"to"}, false, &AdminCommands::archive}},
        {QStringLiteral("link"), {{}, {"folder"}, false, &AdminCommands::link}},
        {QStringLiteral("relink"), {{}, {}, false, &AdminCommands::relink}},
        {QStringLiteral("drill"), {{"all"}, {}, false, &AdminCommands::drill}},
        {QStringLiteral("backup-report"),
         {{"all"}, {"since", "until", "csv", "pdf"}, false, &AdminCommands::backupReport}},
        {QStringLiteral("migrate"),
         {{"to-server", "to-file"}, {"folder"}, false, &AdminCommands::migrate}},
        {QStringLiteral("log"),
         {{"json", "csv"}, {"since", "until", "sheet"}, false, &AdminCommands::log}},
    };
    return c;
}

const QStringList kGlobalFlags = {QStringLiteral("yes"), QStringLiteral("help")};
const QStringList kGlobalValues = {QStringLiteral("program-folder"), QStringLiteral("settings"),
                                   QStringLiteral("passphrase-file")};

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
                                                 QStringLiteral("import-from"),
                                                 QStringLiteral("csv"), QStringLiteral("pdf")};
            if (pathKeys.contains(key) && !value.trimmed().isEmpty())
                value = SheetStore::of(value.trimmed()).absolute(value.trimmed());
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

// verify FILE and repair FILE work on that file alone; every other command needs the data book.
bool needsDataBook(const Invocation& inv) {
    const bool fileCommand =
        inv.command == QLatin1String("verify") || inv.command == QLatin1String("repair");
    return !(fileCommand && inv.positional.size() == 1 &&
             QFileInfo(inv.positional.first()).isFile());
}

// A data book that cannot be opened (its workgroup file gone, the account refused, the file
// damaged) fails the command with the reason's status, before anything is listed or done.
// The connection stays open for the recovery step that follows.
int openDataBook(AdminHost& host, std::unique_ptr<db::Connection>& book) {
    host.mark();
    try {
        dataBookCtler ctl;
        book = ctl.OpenDataBook();
        if (book) return ExitOk;
    } catch (const AppError& e) {
        host.note(QStringLiteral("无法打开账套库：") + e.description());
    }
    const int status =
        host.failureSinceMark() ? exitForError(*host.failureSinceMark()) : ExitFailed;
    return status == ExitOk ? ExitFailed : status;
}

// Points the run at the program folder and the settings, and opens the data book's registry.
int prepare(const Invocation& inv, AdminHost& host, std::unique_ptr<db::Connection>& book) {
    if (inv.given(QStringLiteral("settings"))) {
        const QString file = QFileInfo(inv.value(QStringLiteral("settings"))).absoluteFilePath();
        if (!QFileInfo(QFileInfo(file).absolutePath()).isDir()) {
            host.note(QStringLiteral("设置文件所在的文件夹不存在：") + file);
            return ExitNotFound;
        }
        Settings::useFile(file);
    }
    if (inv.given(QStringLiteral("passphrase-file"))) {
        // Encrypted backups are read with the passphrase in this file; the passphrase itself is
        // never on the command line (other users see it) nor kept.
        const QString file =
            QFileInfo(inv.value(QStringLiteral("passphrase-file"))).absoluteFilePath();
        BackupReader::SetPassphraseSource(
            [file](const QString&) { return SecondCopy::ReadPassphraseFile(file); });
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
    ApplyInstallationFileModes();
    // Creating the registry prepares the folder tree: only inside a laid-out program folder.
    const QString bookFile = programFolder() + QStringLiteral("/DataBook/DataBook.ztb");
    if (!QFileInfo(bookFile).isFile()) {
        host.note(QStringLiteral("程序文件夹中没有账套库文件：") + bookFile +
                  QStringLiteral("\n请用 --program-folder 指定安装的程序文件夹。"));
        return ExitNotFound;
    }
    // A client folder lists and checks its links, as its link manager does.
    gMainProKind = InstallationMainProKind(programFolder());
    gDataBook = std::make_unique<DataBook>();
    return needsDataBook(inv) ? openDataBook(host, book) : ExitOk;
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
        "  backup GUID [GUID ...]|--all [--to DIR] [--keep N] [--verify] [--drill] [--scheduled]\n"
        "        写入经过校验的一致备份（文件名带备份时刻）；DIR 默认为设置中的默认备份文件夹。\n"
        "        --keep N：之后只保留该账套最新的 N 个由本命令生成的备份，其他文件一概不动\n"
        "        --verify：写完后再完整校验一次备份文件；--scheduled：记录为自动备份的一次运行\n"
        "        --drill：写完后对每个账套的新备份做恢复演练\n"
        "  drill GUID|--all\n"
        "        "
        "恢复演练：把账套最新的备份恢复到临时位置（服务器安装为临时数据库），作为账套打开，\n"
        "        逐表核对行数；结果记入备份记录。每个账套一行：通过 / 未通过及原因\n"
        "  backup-report [GUID ...|--all] [--since 年-月-日] [--until 年-月-日] [--csv FILE|--pdf "
        "FILE]\n"
        "        备份记录表：期间内每份备份的时间、文件、大小、类型、校验、恢复演练、异地副本；\n"
        "        默认以 CSV（UTF-8，带 BOM）写到标准输出\n"
        "  restore FILE [--name 名称] [--code 代号] [--folder DIR] [--remark 说明] [--company "
        "企业名称]\n"
        "        从备份文件或账套文件恢复并登记账套；成功时打印 GUID\n"
        "  restore FILE --over GUID [--to DIR]    需要 --yes\n"
        "        用备份替换该账套的数据，登记信息不变；先把当前数据备份到 DIR（默认备份文件夹）\n"
        "        并校验，成功时打印这个安全副本的路径\n"
        "  schedule show | off\n"
        "  schedule set --daily|--weekly 星期 --at 时:分 [--all|--sheets GUID,...] [--to DIR]\n"
        "               [--keep N] [--verify|--no-verify] [--drill|--no-drill]\n"
        "        由系统执行的自动备份：systemd 用户定时器，没有运行 systemd 时用 crontab\n"
        "  verify GUID|--all|FILE                完整性检查，每个文件一行：正常 / 损坏 / 丢失 /\n"
        "                                        无法读取 / 无法验证（工作组文件丢失或没有权限）\n"
        "  clear GUID [--no-opening-stock] [--to DIR]\n"
        "        清空数据：删除全部业务单据、库存记录、借货和订单，保留商品、客户、供应商、仓库、\n"
        "        价格、设置、操作员和打印设置；默认把当前库存（含借出未还）转为期初库存。\n"
        "        先在 DIR（默认备份文件夹）写入经过校验的备份并打印其路径；需要 --yes\n"
        "  archive GUID [--to DIR]\n"
        "        压缩：写入经过校验的压缩备份（可用 restore 恢复），打印路径及压缩前后的大小\n"
        "  log [--since 年-月-日] [--until 年-月-日] [--sheet GUID] [--json|--csv]\n"
        "        操作日志：窗口、命令行和计划任务的每次操作（含失败和拒绝），按时间先后；\n"
        "        --csv 为带 BOM 的 UTF-8，--json 每行一条\n"
        "  log verify                            检查日志的校验链，指出第一条被修改、删除或插入的"
        "记录\n"
        "\n"
        "服务器安装（ds-install --server）:\n"
        "  migrate GUID --to-server              把本地文件账套迁移到数据库服务器\n"
        "  migrate GUID --to-file [--folder DIR] 把服务器账套迁移为本地文件（默认存到账套文件夹）\n"
        "        逐表核对行数和校验和后才改登记；成功时打印账套的新位置。原账套文件移入回收站\n"
        "        文件夹，原数据库改名为 dsrecycle_... 保留（不接受连接），都不删除\n"
        "\n"
        "客户端安装（DataBook/installation.ini 中 Mode=client）只保存到服务器账套的链接：\n"
        "list 与 verify 列出和检查账套链接（verify 对每个链接另起一行检查其服务器账套），\n"
        "delete 只删除本机的链接文件；create、edit、undo、backup、restore、schedule、drill、\n"
        "backup-report 不可用。\n"
        "  link 服务器账套文件 [--folder DIR]   创建到服务器账套的链接；成功时打印链接的 GUID\n"
        "  relink GUID 服务器账套文件           让已有的链接指向（新位置的）服务器账套\n"
        "\n"
        "全局选项:\n"
        "  --program-folder DIR   安装的程序文件夹\n"
        "  --settings FILE        使用这个 ini 文件代替当前用户的设置存储\n"
        "  --passphrase-file F    加密备份的口令在文件 F 的第一行（恢复、校验加密的备份时使用）\n"
        "  --yes                  对所有确认问题回答“是/确定”\n"
        "  --help                 显示本帮助\n"
        "\n"
        "退出状态:\n"
        "  0 成功   1 失败（其他原因）   2 用法错误（含需要 --folder 的文件夹请求）\n"
        "  3 未找到（账套、文件或文件夹）   4 被拒绝（如账套名称重复、同名文件已存在）\n"
        "  5 文件正在使用中   6 文件损坏或不是有效的账套文件   7 未确认（请加 --yes）\n"
        "  8 工作组信息文件（.ztw）丢失   9 没有权限（帐户名称、密码或工作组不对）\n"
        "  10 没有读取文件的权限\n"
        "  11 无法连接（服务器未运行或拒绝登录、共享文件夹未连接；或链接文件完好，\n"
        "     但它链接的服务器账套丢失或损坏）\n"
        "  12 只有服务器安装才能执行的命令（migrate）\n"
        "  13 文件或文件夹不能写入（只读、没有写入权限或磁盘只读）\n"
        "  "
        "账套库无法打开时，需要账套库的命令都按其原因失败。处理多个账套时，返回第一个失败的状态。"
        "\n");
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
        // One connection to the data book for the check and the recovery: each connection
        // parses the data book's schema again.
        std::unique_ptr<db::Connection> book;
        // Every command is recorded in the operation log, refusals and failures included.
        const int status = RecordCommand(
            inv, host, [&] { return prepare(inv, host, book); },
            [&](int prepared) {
                if (prepared != ExitOk) {
                    RecordUnpreparedScheduledRun(inv, prepared);
                    return prepared;
                }
                if (const int s = checkInstallationMode(inv.command, host); s != ExitOk) {
                    RecordUnpreparedScheduledRun(inv, s,
                                                 QStringLiteral("这是客户端安装，不做账套备份"));
                    return s;
                }
                RecoverFileOperations(book.get());
                book.reset();
                AdminCommands cmds(host, out);
                return (cmds.*commands().value(inv.command).run)(inv);
            });
        gDataBook.reset();
        return status;
    } catch (AppError& e) {
        // What reaches here is reported as the manager's top-level handlers do.
        e.extendSource(QStringLiteral("datasheet-admin"), inv.command);
        if (const QString title = plainFailureTitle(e); !title.isEmpty())
            host.messageBox(e.description(), MsgIcon::Critical, MsgButtons::Ok, title);
        else
            host.showErrorReport(e);
        gDataBook.reset();
        return exitForError(e.number());
    }
}

}  // namespace ds::admin
