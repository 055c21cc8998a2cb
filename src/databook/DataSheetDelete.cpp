// Deletion into the recycler or for good, undoing a deletion, hiding and showing.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/FileModule.h"
#include "databook/LinkStatus.h"
#include "databook/dataBookCtler.h"
#include "platform/FileOps.h"
#include "platform/InUseLock.h"
#include "platform/db/Connection.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DataSheet");
const QString kRetryHint = QStringLiteral("关闭使用这个文件的岱衡程序，重新试一次。");

// A file another program works on is never moved or deleted.
void refuseWhenInUse(const QString& path) {
    if (InUseLock::isInUse(path))
        throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("文件正在使用中: ") + path);
}

// Plain delete (read-only files are not forced); a failure is "permission denied".
void removeFile(const QString& path) {
    QFile f(path);
    if (!f.remove())
        throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("拒绝的权限: ") + path);
}

}  // namespace

QString DataSheet::FreeRecyclerTarget(const QString& recyclerFolder) const {
    const QString plain = PathJoin(recyclerFolder, DataSheetFileName());
    if (!QFileInfo::exists(plain)) return plain;
    // Name + "-" + GUID, and a counter after that: a recycled file is never overwritten.
    const QString suffix = QFileInfo(m_path).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString stem = m_name + QLatin1Char('-') + m_guid;
    QString target = PathJoin(recyclerFolder, stem + ext);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = PathJoin(recyclerFolder, stem + QLatin1Char('-') + QString::number(n) + ext);
    return target;
}

bool DataSheet::DelDataSheet(QObject*) {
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
        answer = ShowMsg(
            QStringLiteral("确定要删除账套文件 “") + m_name +
                QStringLiteral("” 吗？\r\n\r\n\r\n说明：放入回收站后，可通过“撤消删除”还原。"),
            TaskIcon::Warning, TaskButton::Ok | TaskButton::Cancel, QStringLiteral("确认账套删除"),
            QStringLiteral("删除账套吗？"), {}, -1,
            fileThere ? QStringLiteral("放入回收站") : QString(), QString(), QString(), {}, true);
    }
    if (answer.clickedMsgButtonID == TaskButton::Cancel) return false;

    dataBookCtler ctler;
    QString recyclerCopy;  // made, and the original not yet deleted
    QString movedCopy;     // made, and the original already deleted
    const QString oldRecyclerPath = m_recyclerFilePath;
    const bool oldIsRecycler = m_isRecycler;
    try {
        auto book = ctler.OpenDataBook();
        if (!book) return false;
        db::Transaction trans(*book);

        if (!m_isRecycler && answer.clieckedCheckBox && isFileExists()) {
            refuseWhenInUse(m_path);
            const QString target = FreeRecyclerTarget(ctler.DataRecyclerFolder());
            FileOps::copyFileSafely(m_path, target);
            recyclerCopy = target;
            // The row is changed before the original goes, so a failing statement leaves the
            // original where it was.
            book->execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                         "TRUE,RecyclerFileName=? WHERE DataSheetID=?"),
                          {target, m_id});
            removeFile(m_path);
            movedCopy = target;
            recyclerCopy.clear();
            trans.commit();
            setRecyclerFilePath(target);
            setIsRecycler(true);
            return true;
        }

        const QString victim = m_isRecycler ? m_recyclerFilePath : m_path;
        const bool victimThere = !victim.isEmpty() && QFileInfo(victim).isFile();
        if (victimThere) refuseWhenInUse(victim);
        book->execute(QStringLiteral("Delete * FROM System_DataSheet WHERE DataSheetID=?"), {m_id});
        book->execute(QStringLiteral("Delete * FROM CompanyInfo WHERE DataSheetGUID=?"), {m_guid});
        if (victimThere) removeFile(victim);
        trans.commit();
        return true;
    } catch (const AppError& e) {
        // The transaction guard has rolled the data book back.
        m_recyclerFilePath = oldRecyclerPath;
        m_isRecycler = oldIsRecycler;
        if (!movedCopy.isEmpty() && !QFileInfo::exists(m_path)) {
            // The original went but the registration did not change: put the file back.
            try {
                FileOps::moveFile(movedCopy, m_path);
            } catch (const AppError&) {
            }
        }
        const QString text =
            (e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked)
                ? QStringLiteral("无法删除 ") + m_name +
                      QStringLiteral(": 文件正在使用中。\r\n\r\n") + kRetryHint
                : QStringLiteral("无法删除 ") + m_name + QStringLiteral(": [") +
                      QString::number(e.number()) + QStringLiteral("]") + e.description() +
                      QStringLiteral("。");
        FailureMsgBox(e.number(), text, MsgIcon::Critical, QStringLiteral("删除账套时出错"));
        if (!recyclerCopy.isEmpty()) DeleteFileIfExists(recyclerCopy);
        return false;
    }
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
    if (m_recyclerFilePath.isEmpty() || !QFileInfo(m_recyclerFilePath).isFile()) {
        FailureMsgBox(ErrNo::FileNotFound, QStringLiteral("回收站未发现此账套"),
                      MsgIcon::Exclamation, QStringLiteral("文件丢失"));
        return false;
    }
    BusyCursor busy;
    QString restored;  // the copy made in the restore folder, until the registration follows it
    try {
        // The old folder, in its real case, with its trailing separator.
        const QString fileName = DataSheetFileName();
        QString folder = m_path;
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash >= 0 ? folder.left(slash + 1) : QString();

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
        if (QFileInfo::exists(target)) {
            FailureMsgBox(ErrNo::FileAlreadyExists,
                          QStringLiteral("警告！在还原的账套存储文件夹 ") + folder +
                              QStringLiteral(" 已包含一个名为“") + QFileInfo(target).fileName() +
                              QStringLiteral("”的账套\r\n\r\n请使用“编辑账套”重命名账套名称"),
                          MsgIcon::Exclamation, QStringLiteral("账套文件同名"));
            return false;
        }

        refuseWhenInUse(m_recyclerFilePath);
        FileOps::copyFileSafely(m_recyclerFilePath, target);
        restored = target;

        dataBookCtler ctler;
        {
            auto own = ctler.OpenDataSheet(target);
            if (!own) {
                DeleteFileIfExists(restored);
                return false;
            }
            own->execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                        "0,RecyclerFileName='',Path=? WHERE DataSheetID >0"),
                         {target});
        }
        {
            auto book = ctler.OpenDataBook();
            if (!book) {
                DeleteFileIfExists(restored);
                return false;
            }
            book->execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                         "0,RecyclerFileName='',Path=? WHERE DataSheetID =?"),
                          {target, m_id});
        }
        restored.clear();
        // The registration points at the restored file now; the recycled copy may go.
        QFile::remove(m_recyclerFilePath);

        setIsRecycler(false);
        setRecyclerFilePath(QString());
        setPath(target);
        return true;
    } catch (AppError& e) {
        if (!restored.isEmpty()) DeleteFileIfExists(restored);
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
