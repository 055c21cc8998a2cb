#include "records/OperationRecord.h"

#include "platform/UserHost.h"

namespace ds::records {

// Stands in front of the installed user host while a record lives: passes everything on and
// keeps what says the operation failed.
class HostWatch : public UserHost {
  public:
    HostWatch() : m_inner(installedUserHost()) { installUserHost(this); }
    ~HostWatch() override { installUserHost(m_inner); }

    bool failed = false;
    bool declined = false;
    QString declinedQuestion;  // the question a safe answer went to: its main line only
    QString failureText;
    QString warningText;
    QStringList infoTexts;  // what the user was told of the outcome (sizes, paths, counts)

    MsgAnswer messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                         const QString& title) override {
        return seen(text, icon, inner().messageBox(text, icon, buttons, title));
    }
    MsgAnswer messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                    const QString& title, MsgAnswer defaultButton) override {
        return seen(text, icon,
                    inner().messageBoxWithDefault(text, icon, buttons, title, defaultButton));
    }
    void noteFailure(int32_t errorNumber) override {
        failed = true;
        inner().noteFailure(errorNumber);
    }
    MsgBoxResult taskDialog(const TaskDialogRequest& r) override {
        const MsgBoxResult res = inner().taskDialog(r);
        const QString text = r.mainInstruction.isEmpty()
                                 ? r.content
                                 : r.mainInstruction + QLatin1Char('\n') + r.content;
        if (r.mainIcon == TaskIcon::Error) {
            failed = true;
            failureText = text;
        } else if (r.mainIcon == TaskIcon::Warning) {
            warningText = text;
        }
        if (r.commonButtons & (TaskButton::Cancel | TaskButton::No)) {
            const int b = res.clickedMsgButtonID;
            if (res.clickedCustomerButtonID == 0 &&
                (b == TaskButton::Cancel || b == TaskButton::No)) {
                declined = true;
                declinedQuestion = r.mainInstruction.isEmpty()
                                       ? r.content.section(QLatin1Char('\n'), 0, 0).trimmed()
                                       : r.mainInstruction;
            }
        }
        return res;
    }
    QString chooseFolder(const QString& title, const QString& start) override {
        const QString f = inner().chooseFolder(title, start);
        if (f.isEmpty()) declined = true;
        return f;
    }
    QString chooseOpenFile(const QString& title, const QString& filter,
                           const QString& start) override {
        const QString f = inner().chooseOpenFile(title, filter, start);
        if (f.isEmpty()) declined = true;
        return f;
    }
    void showErrorReport(const AppError& e) override {
        failed = true;
        failureText = e.description();
        inner().showErrorReport(e);
    }
    void setBusy(bool busy) override { inner().setBusy(busy); }
    void processEvents() override { inner().processEvents(); }
    void revealInFileManager(const QString& path, bool selectFile) override {
        inner().revealInFileManager(path, selectFile);
    }
    void beginProgress(const QString& caption, qint64 total) override {
        inner().beginProgress(caption, total);
    }
    void stepProgress(qint64 done, qint64 total, const QString& text) override {
        inner().stepProgress(done, total, text);
    }
    void endProgress() override { inner().endProgress(); }

  private:
    UserHost& inner() {
        // The silent host stands in when none was installed.
        if (m_inner) return *m_inner;
        installUserHost(nullptr);
        UserHost& h = host();
        installUserHost(this);
        return h;
    }
    MsgAnswer seen(const QString& message, MsgIcon icon, MsgAnswer answer) {
        QString text = message;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text = text.trimmed();
        if (icon == MsgIcon::Critical) {
            failed = true;
            failureText = text;
        } else if (icon == MsgIcon::Exclamation) {
            warningText = text;
        } else if (icon == MsgIcon::Information) {
            infoTexts << text;
        }
        if (answer == MsgAnswer::No || answer == MsgAnswer::Cancel || answer == MsgAnswer::Abort)
            declined = true;
        return answer;
    }

    UserHost* m_inner;
};

namespace {
OperationRecord* g_current = nullptr;
}

OperationRecord::OperationRecord(OperationSource source, const QString& operation,
                                 const SheetRef& sheet, const QString& logPath)
    : m_sheet(sheet) {
    m_log = std::make_unique<OperationLog>(logPath.isEmpty() ? OperationLog::defaultLocation()
                                                             : logPath);
    m_log->closeInterrupted();
    OperationStart s;
    s.source = source;
    s.operation = operation;
    s.sheet = sheet;
    m_id = m_log->started(s);
    m_watch = std::make_unique<HostWatch>();
    m_outer = g_current;
    g_current = this;
}

OperationRecord::~OperationRecord() {
    if (!m_finished) {
        try {
            finish(false,
                   failureText().isEmpty() ? QStringLiteral("操作未完成即退出。") : failureText());
        } catch (...) {
            // The started record stays open; the next start closes it as interrupted.
        }
    }
    m_watch.reset();
    if (g_current == this) g_current = m_outer;
}

OperationRecord* OperationRecord::current() { return g_current; }

void OperationRecord::setSheet(const SheetRef& sheet) { m_sheet = sheet; }

void OperationRecord::addDetail(const QString& line) {
    // Details say what was written; a long listing is not one.
    constexpr int kMaxLines = 40;
    if (!m_ignoreDetails && m_details.size() < kMaxLines) m_details << line.trimmed();
}

bool OperationRecord::failureSeen() const { return m_watch && m_watch->failed; }
bool OperationRecord::declined() const { return m_watch && m_watch->declined; }
QString OperationRecord::failureText() const {
    if (!m_watch) return QString();
    return m_watch->failureText.isEmpty() ? m_watch->warningText : m_watch->failureText;
}

void OperationRecord::finish(bool ok, const QString& reason, int exitStatus) {
    if (m_finished) return;
    OperationEnd end;
    end.ok = ok;
    end.reason = reason;
    end.exitStatus = exitStatus;
    QStringList details = m_details;
    if (!m_ignoreDetails && m_watch) details << m_watch->infoTexts;
    end.details = details.join(QLatin1Char('\n'));
    end.sheet = m_sheet;
    m_finished = true;
    m_log->finished(m_id, end);
}

void OperationRecord::finishFromHost() {
    if (failureSeen())
        finish(false, failureText().isEmpty() ? QStringLiteral("操作失败。") : failureText());
    else if (declined()) {
        // A declined task dialog is named by its question, not by its whole explanation.
        const QString said =
            m_watch->declinedQuestion.isEmpty() ? failureText() : m_watch->declinedQuestion;
        finish(false, QStringLiteral("已取消") +
                          (said.isEmpty() ? QString() : QStringLiteral("：") + said));
    } else
        finish(true);
}

void OperationRecord::fail(const AppError& e) { finish(false, e.description()); }

bool failsWithItsServer(const AppError& logFailure, const SheetRef& sheet) {
    return logFailure.number() == StoreError::Unreachable && sheet.onServer();
}

}  // namespace ds::records
