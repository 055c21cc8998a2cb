// Deletion into the recycler or for good, undoing a deletion, hiding and showing.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkStatus.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DataSheet");
const QString kRetryHint = QStringLiteral("关闭使用这个文件的岱衡程序，重新试一次。");
const QString kChanged = QStringLiteral(": 账套已被另一个操作更改或删除，请刷新账套列表后重试。");

AppError inUse(const QString& path) {
    return AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("文件正在使用中: ") + path);
}

// The target another operation took in the meantime.
struct TargetTaken {};

}  // namespace

QString DataSheet::FreeRecyclerTarget(const QString& recyclerFolder, db::Connection* book) const {
    // A name in use, or reserved by another operation under way, is never taken.
    const auto taken = [book](const QString& p) {
        return QFileInfo::exists(p) || QFileInfo(p).isSymLink() ||
               (book && PendingFileOps::isReserved(*book, p));
    };
    const QString plain = PathJoin(recyclerFolder, DataSheetFileName());
    if (!taken(plain)) return plain;
    // Name + "-" + GUID, and a counter after that: a recycled file is never overwritten.
    const QString suffix = QFileInfo(m_path).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString stem = m_name + QLatin1Char('-') + m_guid;
    QString target = PathJoin(recyclerFolder, stem + ext);
    for (int n = 2; taken(target); ++n)
        target = PathJoin(recyclerFolder, stem + QLatin1Char('-') + QString::number(n) + ext);
    return target;
}

// The question before a sheet is deleted. Only a sheet whose file is there can go into the
// recycler; while "放入回收站" is unticked (or without a file) nothing promises an undo and Enter
// cancels.
TaskDialogRequest DataSheet::DeleteQuestion(bool fileThere) const {
    const QString ask = QStringLiteral("确定要删除账套文件 “") + m_name + QStringLiteral("” 吗？");
    TaskDialogRequest r;
    r.mainIcon = TaskIcon::Warning;
    r.commonButtons = TaskButton::Ok | TaskButton::Cancel;
    r.title = QStringLiteral("确认账套删除");
    r.mainInstruction = QStringLiteral("删除账套吗？");
    r.contentUnchecked =
        ask +
        QStringLiteral("\r\n\r\n\r\n警告！不放入回收站，账套文件将被彻底删除，该操作不可撤消。");
    if (!fileThere) {
        r.content = ask + QStringLiteral(
                              "\r\n\r\n\r\n说明：账套文件已不存在，删除的是它在账套列表中的登记。");
        r.contentUnchecked.clear();
        return r;
    }
    r.content = ask + QStringLiteral("\r\n\r\n\r\n说明：放入回收站后，可通过“撤消删除”还原。");
    r.verificationText = QStringLiteral("放入回收站");
    r.verificationChecked = true;
    r.defaultButtonUnchecked = TaskButton::Cancel;  // for good: Enter cancels
    return r;
}

bool DataSheet::DelDataSheet(QObject*) {
    // Nothing is asked about a sheet whose server cannot be reached: neither recycling nor
    // deleting it could be done, and it is not lost.
    if (SayWhenUnreachable()) return false;
    const bool fileThere = isFileExists();
    MsgBoxResult answer;
    if (IsLinkSheet() && !m_isRecycler) {
        // A link file holds no business data: it goes for good, and the question says that the
        // server's data sheet stays as it is.
        answer = ShowMsg(LinkStatus::DeleteLinkQuestion(*this), TaskIcon::Warning,
                         TaskButton::Ok | TaskButton::Cancel, QStringLiteral("确认删除账套链接"),
                         QStringLiteral("删除账套链接吗？"));
        answer.clieckedCheckBox = false;
    } else if (m_isRecycler) {
        answer = ShowMsg(
            QStringLiteral("警告！该操作不可撤消。\r\n\r\n确定要从回收站彻底删除账套文件 “") +
                m_name + QStringLiteral("” 吗？"),
            TaskIcon::Warning, TaskButton::Ok | TaskButton::Cancel,
            QStringLiteral("确认回收站账套删除"), QStringLiteral("删除账套吗？"), {}, -1, QString(),
            QString(), QString(), {}, false, TaskButton::Cancel);  // irreversible: Enter cancels
    } else {
        answer = host().taskDialog(DeleteQuestion(fileThere));
    }
    if (answer.clickedMsgButtonID == TaskButton::Cancel) return false;

    const QString oldPath = m_path;
    const QString oldRecyclerPath = m_recyclerFilePath;
    try {
        SheetFileOperation op(QStringLiteral("delete"));
        if (!op.lockSheet(m_guid)) throw inUse(TruePath());
        // What the registration says now counts, not what was loaded before the question.
        const auto row = op.registration();
        if (!row || row->boolean(QStringLiteral("IsRecycler")) != m_isRecycler) {
            MsgBox(QStringLiteral("无法删除 ") + m_name + kChanged, MsgIcon::Critical,
                   MsgButtons::Ok, QStringLiteral("删除账套时出错"));
            return false;
        }
        setPath(row->text(QStringLiteral("Path")));
        setRecyclerFilePath(row->text(QStringLiteral("RecyclerFileName")));
        if (!m_isRecycler && answer.clieckedCheckBox && isFileExists())
            MoveIntoRecycler(op);
        else
            DeleteForGood(op);
        return true;
    } catch (const AppError& e) {
        m_path = oldPath;
        m_recyclerFilePath = oldRecyclerPath;
        const QString text =
            (e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked)
                ? QStringLiteral("无法删除 ") + m_name +
                      QStringLiteral(": 文件正在使用中。\r\n\r\n") + kRetryHint
                : QStringLiteral("无法删除 ") + m_name + QStringLiteral(": [") +
                      QString::number(e.number()) + QStringLiteral("]") + e.description() +
                      // one full stop, also after a description that ends with its own
                      (e.description().endsWith(QStringLiteral("。")) ? QString()
                                                                      : QStringLiteral("。"));
        FailureMsgBox(e.number(), text, MsgIcon::Critical, QStringLiteral("删除账套时出错"));
        return false;
    }
}

// The sheet goes into the recycler by a rename (a file by a copy when the recycler lies on
// another file system; a database under a recycled name on its own server); the registration
// follows it in one transaction with the operation's record.
void DataSheet::MoveIntoRecycler(SheetFileOperation& op) {
    const SheetStore& store = SheetStore::of(m_path);
    auto hold = store.holdExclusive(m_path);
    PendingFileOp& rec = op.record();
    rec.kind = QStringLiteral("recycle");
    // A copy is made under a temporary name recorded before the file exists; a rename keeps the
    // sheet's identity, recorded too.
    store.planMove(m_path, store.recyclerFolder(), DataSheetFileName(), rec);
    op.prepare([&](db::Connection& book) {
        rec.newFile = store.recycleTarget(
            m_path, [&](const QString& folder) { return FreeRecyclerTarget(folder, &book); });
    });
    const QString target = rec.newFile;
    const FileOps::Moved moved = store.moveNoReplace(m_path, target, rec);
    if (moved == FileOps::Moved::TargetExists) throw inUse(target);
    op.commit(
        [&](db::Connection& book) {
            book.execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                        "TRUE,RecyclerFileName=? WHERE DataSheetID=?"),
                         {target, m_id});
        },
        moved == FileOps::Moved::Copied ? m_path : QString());
    setRecyclerFilePath(target);
    setIsRecycler(true);
    hold.reset();
    finishQuietly(op);
    // Should this fail, a recycled database is only reachable by its name.
    try {
        store.setRecycled(target, true);
    } catch (const AppError&) {
    }
}

// The registration and the company rows go first; the sheet only once that is committed.
void DataSheet::DeleteForGood(SheetFileOperation& op) {
    const SheetStore& store = SheetStore::of(m_path);
    const QString victim = m_isRecycler ? m_recyclerFilePath : m_path;
    const bool victimThere = !victim.isEmpty() && SheetStore::of(victim).exists(victim);
    auto hold = store.holdForRemoval(victim, victimThere, m_isRecycler);
    op.commit(
        [&](db::Connection& book) {
            book.execute(QStringLiteral("Delete * FROM System_DataSheet WHERE DataSheetID=?"),
                         {m_id});
            book.execute(QStringLiteral("Delete * FROM CompanyInfo WHERE DataSheetGUID=?"),
                         {m_guid});
        },
        victimThere ? victim : QString());
    hold.reset();
    finishQuietly(op);
}

// After the commit the operation has happened; a file that cannot be removed now is removed by
// the recovery.
void DataSheet::finishQuietly(SheetFileOperation& op) {
    try {
        op.finish();
    } catch (const AppError&) {
    }
}

// The recycled sheet goes back by a rename (a file by a copy across file systems); its own
// registration (where the data book's transaction can write it) and the data book's change
// together. False when another sheet or operation took the target.
bool DataSheet::MoveOutOfRecycler(SheetFileOperation& op, const QString& target) {
    const SheetStore& store = SheetStore::of(m_recyclerFilePath);
    auto hold = store.holdExclusive(m_recyclerFilePath);
    PendingFileOp& rec = op.record();
    store.planMove(m_recyclerFilePath, QFileInfo(target).absolutePath(),
                   QFileInfo(target).fileName(), rec);
    rec.newFile = target;
    try {
        op.prepare([&](db::Connection& book) {
            if (PendingFileOps::isReserved(book, target)) throw TargetTaken{};
        });
    } catch (const TargetTaken&) {
        return false;
    }
    const FileOps::Moved moved = store.moveNoReplace(m_recyclerFilePath, target, rec);
    if (moved == FileOps::Moved::TargetExists) return false;
    store.setRecycled(target, false);
    const QString attach = store.attachable(target);
    op.commit(
        [&](db::Connection& book) {
            if (!attach.isEmpty())
                book.execute(QStringLiteral("UPDATE sheet.System_DataSheet SET IsRecycler = "
                                            "0,RecyclerFileName='',Path=? WHERE DataSheetID >0"),
                             {target});
            book.execute(QStringLiteral("UPDATE main.System_DataSheet SET IsRecycler = "
                                        "0,RecyclerFileName='',Path=? WHERE DataSheetID =?"),
                         {target, m_id});
        },
        moved == FileOps::Moved::Copied ? m_recyclerFilePath : QString(), attach);
    hold.reset();
    finishQuietly(op);
    return true;
}

QString DataSheet::RequestPath(int32_t kind, const QString& path) {
    QString answer = path;
    if (m_requiredPath) {
        m_requiredPath(kind, answer);
        return answer;
    }
    return host().chooseFolder(QStringLiteral("选择还原账套的文件夹"), path);
}

bool DataSheet::UndoDel(QObject*) {
    const auto recycledThere = [this] {
        try {
            return SheetStore::of(m_recyclerFilePath).exists(m_recyclerFilePath);
        } catch (const AppError&) {
            return false;
        }
    };
    if (m_recyclerFilePath.isEmpty() || !recycledThere()) {
        FailureMsgBox(ErrNo::FileNotFound, QStringLiteral("回收站未发现此账套"),
                      MsgIcon::Exclamation, QStringLiteral("文件丢失"));
        return false;
    }
    BusyCursor busy;
    try {
        SheetFileOperation op(QStringLiteral("undo"));
        if (!op.lockSheet(m_guid)) throw inUse(m_recyclerFilePath);
        const auto row = op.registration();
        if (!row || !row->boolean(QStringLiteral("IsRecycler")) ||
            row->text(QStringLiteral("RecyclerFileName")) != m_recyclerFilePath) {
            MsgBox(QStringLiteral("无法还原 ") + m_name + kChanged, MsgIcon::Exclamation,
                   MsgButtons::Ok, QStringLiteral("还原失败"));
            return false;
        }
        // The old folder, in its real case, with its trailing separator.
        const QString fileName = DataSheetFileName();
        QString folder = m_path;
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash >= 0 ? folder.left(slash + 1) : QString();

        if (IsServerSheet()) {
            // A database goes back under its own name on its own server.
            if (SheetStore::of(m_path).exists(m_path) || !MoveOutOfRecycler(op, m_path)) {
                FailureMsgBox(ErrNo::FileAlreadyExists,
                              QStringLiteral("警告！服务器上已有名为“") + m_name +
                                  QStringLiteral("”的数据库\r\n\r\n请使用“编辑账套”重命名账套名称"),
                              MsgIcon::Exclamation, QStringLiteral("账套文件同名"));
                return false;
            }
            setIsRecycler(false);
            setRecyclerFilePath(QString());
            return true;
        }
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            folder = RequestPath(2, folder).trimmed();
            if (folder.isEmpty()) return false;
            if (!QFileInfo(folder).isDir()) {
                FailureMsgBox(ErrNo::PathNotValid, QStringLiteral("所选文件夹不存在"),
                              MsgIcon::Exclamation, QStringLiteral("系统提示"));
                return false;
            }
            folder = NormalizeSlashes(folder);
        }

        const QString target = PathJoin(folder, fileName);
        const auto sameName = [&] {
            FailureMsgBox(ErrNo::FileAlreadyExists,
                          QStringLiteral("警告！在还原的账套存储文件夹 ") + folder +
                              QStringLiteral(" 已包含一个名为“") + QFileInfo(target).fileName() +
                              QStringLiteral("”的账套\r\n\r\n请使用“编辑账套”重命名账套名称"),
                          MsgIcon::Exclamation, QStringLiteral("账套文件同名"));
            return false;
        };
        if (QFileInfo::exists(target)) return sameName();

        if (!MoveOutOfRecycler(op, target)) return sameName();
        setIsRecycler(false);
        setRecyclerFilePath(QString());
        setPath(target);
        return true;
    } catch (AppError& e) {
        if (e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked) {
            FailureMsgBox(e.number(),
                          QStringLiteral("无法还原 ") + m_name +
                              QStringLiteral(": 文件正在使用中。\r\n\r\n") + kRetryHint,
                          MsgIcon::Exclamation, QStringLiteral("还原失败"));
            return false;
        }
        e.extendSource(kCls, QStringLiteral("UndoDel"));
        throw;
    }
}

bool DataSheet::Hide() { return SetPublic(true); }
bool DataSheet::ShowIt() { return SetPublic(false); }

bool DataSheet::SetPublic(bool hide) {
    try {
        dataBookCtler ctler;
        auto book = ctler.OpenDataBook();
        if (!book) return false;
        return book->execute(QStringLiteral("UPDATE System_DataSheet SET IsPublic=? WHERE GUID=?"),
                             {hide ? 0 : 1, m_guid}) > 0;
    }
    DS_RETHROW(kCls, QStringLiteral("Hide"))
}

}  // namespace ds
