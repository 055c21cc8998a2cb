#include "platform/UserHost.h"

#include <QDebug>
#include <chrono>

namespace ds {
namespace {

// Before a real host is installed: answer the safe choice and keep messages on the log.
class SilentHost final : public UserHost {
  public:
    MsgAnswer messageBox(const QString& text, MsgIcon, MsgButtons buttons,
                         const QString& title) override {
        qWarning().noquote() << title << ":" << text;
        switch (buttons) {
            case MsgButtons::Ok:
                return MsgAnswer::Ok;
            case MsgButtons::YesNo:
                return MsgAnswer::No;
            default:
                return MsgAnswer::Cancel;
        }
    }
    MsgBoxResult taskDialog(const TaskDialogRequest& r) override {
        qWarning().noquote() << r.title << ":" << r.mainInstruction << r.content;
        MsgBoxResult res;
        res.clickedMsgButtonID = (r.commonButtons & TaskButton::Cancel) ? TaskButton::Cancel
                                 : (r.commonButtons & TaskButton::No)   ? TaskButton::No
                                                                        : TaskButton::Ok;
        return res;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    void showErrorReport(const AppError& e) override {
        qWarning().noquote() << "error" << e.number() << e.source() << e.description();
    }
    void setBusy(bool) override {}
    void processEvents() override {}
    void revealInFileManager(const QString&, bool) override {}
};

SilentHost g_silent;
UserHost* g_host = nullptr;

}  // namespace

UserHost& host() { return g_host ? *g_host : g_silent; }
void installUserHost(UserHost* h) { g_host = h; }
UserHost* installedUserHost() { return g_host; }

int BusyCursor::s_live = 0;

BusyCursor::BusyCursor() {
    host().setBusy(true);
    ++s_live;
}

BusyCursor::~BusyCursor() {
    host().setBusy(false);
    --s_live;
}

BusyCursor::Pause::Pause() : m_taken(s_live) {
    for (int i = 0; i < m_taken; ++i) host().setBusy(false);
    s_live -= m_taken;
}

BusyCursor::Pause::~Pause() {
    for (int i = 0; i < m_taken; ++i) host().setBusy(true);
    s_live += m_taken;
}

namespace {

// Milliseconds on a monotonic clock: a change of the time of day holds no progress back.
qint64 elapsedMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressScope::ProgressScope(const QString& caption, qint64 total)
    : m_total(total), m_begun(elapsedMs()) {
    host().beginProgress(caption, total);
}

ProgressScope::~ProgressScope() { host().endProgress(); }

void ProgressScope::step(qint64 done, const QString& text) {
    const qint64 now = elapsedMs() - m_begun;
    const bool last = m_total > 0 && done >= m_total;
    // A new text (the next table, the next stage) is always shown.
    const bool newText = !text.isEmpty() && text != m_lastText;
    if (m_lastShownAt >= 0 && now - m_lastShownAt < 50 && !last && !newText) return;
    m_lastShownAt = now;
    if (newText) m_lastText = text;
    host().stepProgress(done, m_total, text);
}

}  // namespace ds
