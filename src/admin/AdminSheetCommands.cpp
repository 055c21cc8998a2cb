// list, create, edit, delete, undo, hide and show.
#include <QDir>
#include <QFileInfo>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "admin/ListJson.h"
#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/Bussiness.h"
#include "databook/store/SheetStore.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/jet/JetSql.h"
#include "platform/fs/InUseLock.h"
#include "records/OperationRecord.h"

namespace ds::admin {
namespace {

QString dateText(const QDateTime& d) { return db::toStoredDate(d); }

QString stateText(const DataSheet& s, const SheetFileState& file) {
    QStringList parts;
    if (s.IsRecycler()) parts << QStringLiteral("回收站");
    if (!s.IsPublic()) parts << QStringLiteral("隐藏");
    if (parts.isEmpty()) parts << QStringLiteral("正常");
    if (file.refused)
        parts << QStringLiteral("没有权限");
    else if (file.unreachable())
        parts << (s.IsServerSheet() ? QStringLiteral("服务器不可用") : QStringLiteral("无法访问"));
    else if (!file.exists)
        parts << QStringLiteral("文件丢失");
    return parts.join(QLatin1Char(','));
}

QString stateKey(const DataSheet& s) {
    if (s.IsRecycler()) return QStringLiteral("recycled");
    return s.IsPublic() ? QStringLiteral("listed") : QStringLiteral("hidden");
}

// The import names of the command line and the creator's selections they set.
bool applyImports(const QString& list, DataSheetCreator& c, QString& bad) {
    for (QString item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed().toLower();
        const bool all = item == QLatin1String("all");
        bool known = all;
        if (all || item == QLatin1String("products")) c.IsImportPro = known = true;
        if (all || item == QLatin1String("customers")) c.IsImportCustomer = known = true;
        if (all || item == QLatin1String("suppliers")) c.IsImportSupplier = known = true;
        if (all || item == QLatin1String("stock")) c.IsImportStock = known = true;
        if (all || item == QLatin1String("in-price")) c.IsImportInPrice = known = true;
        if (all || item == QLatin1String("out-price")) c.IsImportOutPrice = known = true;
        if (all || item == QLatin1String("settings")) c.IsImportSysSet = known = true;
        if (all || item == QLatin1String("print")) c.IsImportPrintTmpl = known = true;
        if (!known) {
            bad = item;
            return false;
        }
    }
    // As in the wizard: prices need their products and partners.
    if (c.IsImportInPrice) c.IsImportPro = c.IsImportSupplier = true;
    if (c.IsImportOutPrice) c.IsImportPro = c.IsImportCustomer = true;
    return true;
}

}  // namespace

AdminCommands::AdminCommands(AdminHost& host, FILE* out) : m_host(host), m_out(out) {}

void AdminCommands::print(const QString& line) {
    if (auto* record = records::OperationRecord::current()) record->addDetail(line);
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), m_out);
    std::fflush(m_out);
}

DataBook::SheetPtr AdminCommands::findSheet(const QString& guid) {
    // Only that row is read: one sheet of a large registry costs as little as in a small one.
    const QString key = guid.trimmed();
    DataBook::SheetPtr sheet;
    if (!key.isEmpty()) {
        gDataBook->SearchDataSheets(true, true, key);
        sheet = gDataBook->item(key);
    }
    if (!sheet)
        m_host.note(QStringLiteral("账套库中没有 GUID 为 ") + guid + QStringLiteral(" 的账套。"));
    return sheet;
}

int AdminCommands::classifyFailure(const QString& path, int fallback) const {
    if (m_host.declinedSinceMark()) return ExitDeclined;
    int status = ExitFailed;
    if (const auto reason = m_host.failureSinceMark()) status = exitForError(*reason);
    // A server that went away while the operation ran: not a missing sheet.
    if ((status == ExitFailed || status == ExitNotFound) && !path.isEmpty() &&
        SheetFileState::of(path).unreachable())
        return ExitUnreachable;
    if (status != ExitFailed) return status;
    if (!path.isEmpty() && InUseLock::isInUse(path)) return ExitInUse;
    return fallback;
}

// ---------------------------------------------------------------- list

namespace {

// The listed sheets in the registry's order, each with the state of its storage, read one row
// at a time. A file is looked at when its row is read; a server sheet, and every row after it,
// waits for one look at all of them at the end (one connection and one catalogue query per
// server, a deadline for the servers together). So a list of files holds one record at a time,
// and only the rows from the first server sheet on are kept.
void forEachListed(bool recycled, bool hidden,
                   const std::function<void(const DataSheet&, const SheetFileState&)>& emit) {
    std::vector<std::unique_ptr<DataSheet>> waiting;
    gDataBook->ForEachDataSheet(recycled, hidden, [&](std::unique_ptr<DataSheet>& s) {
        const QString location = s->TruePath();
        if (waiting.empty()) {
            if (const auto state = SheetStateProbe::atOnce(location)) {
                emit(*s, *state);
                return;
            }
        }
        waiting.push_back(std::move(s));
    });
    if (waiting.empty()) return;
    QStringList locations;
    locations.reserve(static_cast<qsizetype>(waiting.size()));
    for (const auto& s : waiting) locations << s->TruePath();
    const std::vector<SheetFileState> files = SheetStateProbe().of(locations);
    for (size_t i = 0; i < waiting.size(); ++i) emit(*waiting[i], files[i]);
}

}  // namespace

int AdminCommands::list(const Invocation& inv) {
    const bool recycled = inv.has(QStringLiteral("recycler"));
    const bool hidden = inv.has(QStringLiteral("hidden"));
    const bool links = gMainProKind == ClientMainProKind;  // with their server files
    if (inv.has(QStringLiteral("json"))) {
        ListJsonWriter json(m_out);
        forEachListed(recycled, hidden, [&](const DataSheet& s, const SheetFileState& file) {
            if (!links) {
                json.add(s, file, stateKey(s));
                return;
            }
            const auto link = linkFields(s);
            json.add(s, file, stateKey(s), &link);
        });
        json.finish();
        return ExitOk;
    }
    // A line per sheet through the stream's buffer, flushed once at the end (print flushes every
    // line, a write each); a command that keeps a record still has every line in it.
    auto line = [this](const QString& text) {
        if (records::OperationRecord::current()) return print(text);
        std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), m_out);
    };
    line(QStringLiteral("代号\t名称\t大小\t创建日期\t修改日期\t路径\tGUID\t状态") +
         (links ? QStringLiteral("\t服务器账套\t服务器账套状态") : QString()));
    forEachListed(recycled, hidden, [&](const DataSheet& s, const SheetFileState& file) {
        line((QStringList{s.Code(), s.Name(), file.sizeText(), dateText(s.DateCreated()),
                          dateText(file.lastModified), db::ServerAddress::readable(s.TruePath()),
                          s.DataSheetGUID(), stateText(s, file)} +
              (links ? linkCells(s) : QStringList()))
                 .join(QLatin1Char('\t')));
    });
    std::fflush(m_out);
    return ExitOk;
}

// ---------------------------------------------------------------- create and edit

int AdminCommands::create(const Invocation& inv) {
    const bool blank = inv.has(QStringLiteral("blank"));
    if (blank == inv.has(QStringLiteral("sample"))) {
        m_host.note(QStringLiteral("create 需要 --blank 或 --sample 之一。"));
        return ExitUsage;
    }
    if (inv.given(QStringLiteral("import-from")) != inv.given(QStringLiteral("import"))) {
        m_host.note(QStringLiteral("--import-from FILE 与 --import 列表须同时给出。"));
        return ExitUsage;
    }
    dataBookCtler& ctl = gDataBook->Ctler();
    DataSheetCreator creator;
    QString bad;
    if (inv.given(QStringLiteral("import")) &&
        !applyImports(inv.value(QStringLiteral("import")), creator, bad)) {
        m_host.note(QStringLiteral("未知的导入项：") + bad);
        return ExitUsage;
    }
    creator.setImportDataSheetPath(inv.value(QStringLiteral("import-from")));

    QString tmpl;
    if (blank) {
        tmpl = ctl.DBBlankTmplFilePath();
        if (tmpl.isEmpty())
            tmpl = ctl.DBBlankTmplFileDefaultPath();  // the creator reports it missing
    } else {
        tmpl = ctl.DBSampleTmplFileDefaultPath();
    }
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(inv.value(QStringLiteral("name")));
    sheet->setCode(inv.given(QStringLiteral("code")) ? inv.value(QStringLiteral("code"))
                                                     : gDataBook->GetMaxDataSheetCode());
    sheet->setRemark(inv.value(QStringLiteral("remark")));
    sheet->setSheetType(DataSheet::GetCreateSheetType(blank ? 1 : 2));
    sheet->setIsPublic(!inv.has(QStringLiteral("hidden")));
    auto biz = std::make_shared<Bussiness>();
    biz->setBizName(inv.value(QStringLiteral("company")));
    biz->setTrade(Bussiness::DefaultTrade());
    sheet->setOwnerBiz(biz);

    creator.setDataSheet(sheet);
    creator.setBlankTmplFilePath(tmpl);
    // A server installation keeps its new sheets on its database server, unless a folder is
    // named for a file sheet.
    creator.setSavePath(inv.given(QStringLiteral("folder")) ? inv.value(QStringLiteral("folder"))
                                                            : SheetStore::newSheetPlace());
    for (const QString& opt : inv.options) {
        const int eq = opt.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            m_host.note(QStringLiteral("--option 的格式是 代码=值：") + opt);
            return ExitUsage;
        }
        creator.AddOptions(opt.left(eq), opt.mid(eq + 1));
    }
    creator.events.BeforeImportingData = [this](const QString& what) {
        m_host.note(QStringLiteral("正在导入") + what + QStringLiteral("..."));
    };

    m_host.mark();
    QString proposedGuid;
    const int32_t result = creator.SaveDataSheet(proposedGuid);
    if (result != 0) return classifyFailure(QString(), exitForCreateResult(result));
    print(sheet->DataSheetGUID());
    m_host.note(QStringLiteral("完成账套创建：") + sheet->Path());
    return ExitOk;
}

int AdminCommands::edit(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("edit 需要一个 GUID。"));
        return ExitUsage;
    }
    static const QStringList keys = {QStringLiteral("name"), QStringLiteral("code"),
                                     QStringLiteral("folder"), QStringLiteral("remark"),
                                     QStringLiteral("company")};
    bool any = false;
    for (const QString& k : keys) any = any || inv.given(k);
    if (!any) {
        m_host.note(
            QStringLiteral("edit 至少需要 --name、--code、--folder、--remark 或 --company 之一。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    if (sheet->IsRecycler()) {
        m_host.note(QStringLiteral("账套“") + sheet->Name() +
                    QStringLiteral("”在回收站中，请先撤消删除再编辑。"));
        return ExitRefused;
    }
    // As the edit wizard: the company and options come fresh from the data sheet's own file.
    m_host.mark();
    int32_t status = 0;
    std::unique_ptr<DataSheet> fresh;
    // A file another operation moved or removed in the meantime, also while it was being read,
    // is missing, not damaged.
    const auto gone = [&] {
        const QString at = sheet->TruePath();
        try {
            if (SheetStore::of(at).exists(at)) return false;
        } catch (const AppError&) {
            return false;  // a store that cannot say is not taken for a missing sheet
        }
        m_host.note(QStringLiteral("账套“") + sheet->Name() +
                    QStringLiteral("”已被另一个操作移动或删除，请刷新账套列表后重试。"));
        return true;
    };
    try {
        fresh = DataSheet::GetData(sheet->TruePath(), status);
    } catch (const AppError&) {
        if (gone()) return ExitNotFound;
        throw;
    }
    if (!fresh)
        return gone() ? ExitNotFound
                      : classifyFailure(sheet->TruePath(), exitForSheetStatus(status));
    sheet->setOwnerBiz(fresh->OwnerBizPtr());
    sheet->setOptions(fresh->Options());

    if (inv.given(QStringLiteral("name"))) sheet->setName(inv.value(QStringLiteral("name")));
    if (inv.given(QStringLiteral("code"))) sheet->setCode(inv.value(QStringLiteral("code")));
    if (inv.given(QStringLiteral("remark"))) sheet->setRemark(inv.value(QStringLiteral("remark")));
    if (inv.given(QStringLiteral("company")))
        sheet->OwnerBiz().setBizName(inv.value(QStringLiteral("company")));
    // A sheet kept where there are no folders (a database) cannot be given one.
    if (inv.given(QStringLiteral("folder")) &&
        SheetStore::of(sheet->Path()).folderOf(sheet->Path()).isEmpty()) {
        m_host.note(QStringLiteral("服务器账套没有存储文件夹，不能使用 --folder。"));
        return ExitUsage;
    }
    const QString folder = inv.given(QStringLiteral("folder"))
                               ? inv.value(QStringLiteral("folder"))
                               : SheetStore::of(sheet->Path()).containerOf(sheet->Path());
    DataSheetCreator creator;
    creator.setDataSheet(sheet);
    creator.setSavePath(folder);
    QString noGuid;
    const int32_t result = creator.SaveDataSheet(noGuid);
    if (result != 0) return classifyFailure(QString(), exitForCreateResult(result));
    print(sheet->DataSheetGUID());
    m_host.note(QStringLiteral("账套编辑成功：") + sheet->Path());
    return ExitOk;
}

// ---------------------------------------------------------------- deletion and visibility

int AdminCommands::remove(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("delete 需要一个 GUID。"));
        return ExitUsage;
    }
    const bool permanent = inv.has(QStringLiteral("permanent"));
    if (permanent && inv.has(QStringLiteral("recycle"))) {
        m_host.note(QStringLiteral("--recycle 与 --permanent 只能选一个。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    if (sheet->IsLinkSheet() && !sheet->IsRecycler()) {
        // A link file holds no business data: it is deleted for good, the server's sheet stays.
        if (inv.has(QStringLiteral("recycle"))) {
            m_host.note(QStringLiteral("账套链接不放入回收站：删除的只是本机的链接文件。"));
            return ExitUsage;
        }
        m_host.mark();
        if (!sheet->DelDataSheet()) return classifyFailure(sheet->Path());
        m_host.note(QStringLiteral("已删除账套链接“") + sheet->Name() +
                    QStringLiteral("”；服务器账套未受影响。"));
        return ExitOk;
    }
    if (sheet->IsRecycler() && !permanent) {
        m_host.note(QStringLiteral("账套“") + sheet->Name() +
                    QStringLiteral("”已在回收站中；要从回收站彻底删除，请加 --permanent。"));
        return ExitRefused;
    }
    m_host.checkBoxAnswer = !permanent;  // the dialog's "放入回收站"
    m_host.mark();
    const QString path = sheet->TruePath();
    if (!sheet->DelDataSheet()) return classifyFailure(path);
    if (sheet->IsRecycler() && !permanent)
        m_host.note(QStringLiteral("已放入回收站：") + sheet->RecyclerFilePath());
    else
        m_host.note(QStringLiteral("已彻底删除账套“") + sheet->Name() + QStringLiteral("”。"));
    return ExitOk;
}

int AdminCommands::undo(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("undo 需要一个 GUID。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    if (!sheet->IsRecycler()) {
        m_host.note(QStringLiteral("账套“") + sheet->Name() + QStringLiteral("”不在回收站中。"));
        return ExitRefused;
    }
    // Asked for only when the old folder is gone, as in the manager.
    m_host.folderAnswer = inv.value(QStringLiteral("folder"));
    m_host.mark();
    const QString recycled = sheet->RecyclerFilePath();
    if (!sheet->UndoDel()) {
        if (!m_host.declinedSinceMark() && m_host.folderUnansweredSinceMark()) return ExitUsage;
        return classifyFailure(recycled);
    }
    m_host.note(QStringLiteral("已撤消删除：") + sheet->Path());
    return ExitOk;
}

int AdminCommands::hide(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("hide 需要一个 GUID。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    m_host.mark();
    return sheet->Hide() ? ExitOk : classifyFailure();
}

int AdminCommands::show(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("show 需要一个 GUID。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    m_host.mark();
    return sheet->ShowIt() ? ExitOk : classifyFailure();
}

}  // namespace ds::admin
