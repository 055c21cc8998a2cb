#include "ui/host/QtUserHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QUrl>
#include <utility>

#include "ui/dialogs/TaskDialog.h"
#include "ui/dialogs/UIMsgBox.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/FileDialogs.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {
namespace {

QWidget* dialogParent() { return QApplication::activeWindow(); }

struct RoutedBar {
    QPointer<QProgressBar> bar;
    QPointer<QLabel> label;
};
QList<RoutedBar>& routes() {
    static QList<RoutedBar> r;
    return r;
}

// A bar's range is an int: large totals are scaled down to per-mille.
void setBar(QProgressBar* bar, qint64 done, qint64 total) {
    if (total <= 0) {
        bar->setRange(0, 0);
        return;
    }
    if (total <= 1000000) {
        bar->setRange(0, static_cast<int>(total));
        bar->setValue(static_cast<int>(qBound<qint64>(qint64(0), done, total)));
    } else {
        bar->setRange(0, 1000);
        bar->setValue(
            static_cast<int>(qBound<qint64>(qint64(0), done * 1000 / total, qint64(1000))));
    }
}

// Painting and timers run; clicks and keys wait, so the window stays locked during the work.
void paintPending() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MsgButtons b) {
    switch (b) {
        case MsgButtons::Ok:
            return QMessageBox::Ok;
        case MsgButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MsgButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MsgButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MsgButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        case MsgButtons::AbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// Answers and the message box's buttons, both ways.
constexpr std::pair<MsgAnswer, QMessageBox::StandardButton> kAnswerButtons[] = {
    {MsgAnswer::Ok, QMessageBox::Ok},         {MsgAnswer::Cancel, QMessageBox::Cancel},
    {MsgAnswer::Yes, QMessageBox::Yes},       {MsgAnswer::No, QMessageBox::No},
    {MsgAnswer::Retry, QMessageBox::Retry},   {MsgAnswer::Abort, QMessageBox::Abort},
    {MsgAnswer::Ignore, QMessageBox::Ignore},
};

MsgAnswer answerOf(int button) {
    for (const auto& [answer, b] : kAnswerButtons)
        if (b == button) return answer;
    return MsgAnswer::None;
}

QMessageBox::StandardButton standardButtonOf(MsgAnswer a) {
    for (const auto& [answer, b] : kAnswerButtons)
        if (answer == a) return b;
    return QMessageBox::NoButton;
}

// A file URL whose text cannot end a quoted GVariant string or split a dbus-send array.
QString safeFileUrl(const QString& path) {
    QString url = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    url.replace(QLatin1Char('\''), QStringLiteral("%27"));
    url.replace(QLatin1Char(','), QStringLiteral("%2C"));
    url.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    url.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return url;
}

// Tries each command in turn; when none works (no file manager on this desktop) the user is told
// where the file is.
void runReveal(QList<RevealCommand> commands, QString shownPath) {
    if (commands.isEmpty()) {
        host().messageBox(
            QStringLiteral("没有找到可以显示这个位置的文件管理器。\r\n\r\n位置：") + shownPath,
            MsgIcon::Information, MsgButtons::Ok, QStringLiteral("定位文件"));
        return;
    }
    const RevealCommand cmd = commands.takeFirst();
    auto* p = new QProcess(qApp);
    p->setProgram(cmd.program);
    p->setArguments(cmd.arguments);
    p->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(p, &QProcess::finished, p,
                     [p, commands, shownPath](int code, QProcess::ExitStatus status) {
                         p->deleteLater();
                         if (code != 0 || status != QProcess::NormalExit)
                             runReveal(commands, shownPath);
                     });
    QObject::connect(p, &QProcess::errorOccurred, p,
                     [p, commands, shownPath](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart) return;
                         p->deleteLater();
                         runReveal(commands, shownPath);
                     });
    p->start();
}

}  // namespace

QList<RevealCommand> RevealCommands(const QString& path, bool selectFile) {
    const QString method = selectFile ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders");
    const QString url = safeFileUrl(path);
    return {
        {QStringLiteral("gdbus"),
         {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
          QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
          QStringLiteral("org.freedesktop.FileManager1.") + method,
          QStringLiteral("['") + url + QStringLiteral("']"), QStringLiteral("")}},
        {QStringLiteral("dbus-send"),
         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
          QStringLiteral("--dest=org.freedesktop.FileManager1"),
          QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1.") + method,
          QStringLiteral("array:string:") + url, QStringLiteral("string:")}},
        // Without the file-manager service: the desktop's handler for the folder.
        {QStringLiteral("xdg-open"),
         {selectFile ? QFileInfo(path).absolutePath() : QFileInfo(path).absoluteFilePath()}},
    };
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        const int paren = label.indexOf(QLatin1Char('('));
        if (paren >= 0) label = label.left(paren);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << label.trimmed() + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    if (out.isEmpty()) return filter;
    return out.join(QStringLiteral(";;"));
}

ProgressRoute::ProgressRoute(QProgressBar* bar, QLabel* label) { routes().append({bar, label}); }

ProgressRoute::~ProgressRoute() {
    if (!routes().isEmpty()) routes().removeLast();
}

bool ProgressRoute::active() { return !routes().isEmpty() && routes().constLast().bar; }

bool ProgressRoute::show(qint64 done, qint64 total, const QString& text) {
    if (!active()) return false;
    const RoutedBar& r = routes().constLast();
    setBar(r.bar, done, total);
    if (r.label && !text.isEmpty()) r.label->setText(text);
    paintPending();
    return true;
}

QtUserHost::QtUserHost() { installUserHost(this); }

QtUserHost::~QtUserHost() {
    while (m_busyDepth > 0) setBusy(false);
    if (&host() == this) installUserHost(nullptr);
}

MsgAnswer QtUserHost::messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                                 const QString& title) {
    return messageBoxWithDefault(text, icon, buttons, title, MsgAnswer::None);
}

MsgAnswer QtUserHost::messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                            const QString& title, MsgAnswer defaultButton) {
    QMessageBox box(boxIcon(icon), title, text, boxButtons(buttons), dialogParent());
    box.setObjectName(QStringLiteral("msgBox"));
    if (const auto b = standardButtonOf(defaultButton);
        b != QMessageBox::NoButton && boxButtons(buttons).testFlag(b))
        box.setDefaultButton(b);
    // A message is read with the normal pointer even inside a long operation.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = execModal(box);
    QApplication::restoreOverrideCursor();
    if (auto* clicked = box.clickedButton()) return answerOf(box.standardButton(clicked));
    return answerOf(r);
}

MsgBoxResult QtUserHost::taskDialog(const TaskDialogRequest& request) {
    TaskDialog dialog(dialogParent());
    UIMsgBox box;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.ShowMessageBox(&dialog, request);
    QApplication::restoreOverrideCursor();
    return box.result();
}

QString QtUserHost::chooseFolder(const QString& title, const QString& startFolder) {
    QFileDialog dialog(dialogParent(), title, startFolder);
    dialog.setObjectName(QStringLiteral("folderDialog"));
    PrepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtUserHost::chooseOpenFile(const QString& title, const QString& filter,
                                   const QString& startFolder) {
    QFileDialog dialog(dialogParent(), title, startFolder, QtFileFilter(filter));
    dialog.setObjectName(QStringLiteral("fileDialog"));
    PrepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void QtUserHost::showErrorReport(const AppError& error) { ShowErrorReport(error, dialogParent()); }

void QtUserHost::setBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busyDepth;
    } else if (m_busyDepth > 0) {
        // Never take off more pointers than were put on.
        QApplication::restoreOverrideCursor();
        --m_busyDepth;
    }
}

void QtUserHost::processEvents() { QCoreApplication::processEvents(); }

QProgressDialog* QtUserHost::progressDialog() const { return m_progress.data(); }

void QtUserHost::beginProgress(const QString& caption, qint64 total) {
    ++m_progressDepth;
    if (ProgressRoute::show(0, total, caption)) return;
    if (!m_progress) {
        // Shown only when the work lasts: a quick repair flashes no dialog.
        auto* d = new QProgressDialog(caption, QString(), 0, 0, dialogParent());
        d->setObjectName(QStringLiteral("progressDialog"));
        d->setWindowTitle(QStringLiteral("请稍候"));
        d->setWindowModality(Qt::WindowModal);
        d->setCancelButton(nullptr);
        d->setAutoClose(false);
        d->setAutoReset(false);
        d->setMinimumDuration(400);
        d->setMinimumWidth(360);
        m_progress = d;
    } else {
        m_progress->setLabelText(caption);
    }
    m_progress->setRange(0, total > 0 ? 1000 : 0);
    m_progress->setValue(0);
    paintPending();
}

void QtUserHost::stepProgress(qint64 done, qint64 total, const QString& text) {
    if (ProgressRoute::show(done, total, text)) return;
    if (!m_progress) return;
    if (!text.isEmpty()) m_progress->setLabelText(text);
    // The dialog shows itself once its minimum duration has passed and a value is set.
    if (total > 0) {
        m_progress->setMaximum(1000);
        m_progress->setValue(
            static_cast<int>(qBound<qint64>(qint64(1), done * 1000 / total, qint64(1000))));
    } else {
        m_progress->setMaximum(0);
        m_progress->setValue(0);
    }
    paintPending();
}

void QtUserHost::endProgress() {
    if (m_progressDepth > 0) --m_progressDepth;
    if (m_progressDepth > 0 || !m_progress) return;
    // reset() stops the dialog's own timer, which would otherwise show it once its delay has
    // passed, over whatever message follows the work.
    m_progress->reset();
    m_progress->hide();
    m_progress->deleteLater();
    m_progress.clear();
}

void QtUserHost::revealInFileManager(const QString& path, bool selectFile) {
    runReveal(RevealCommands(path, selectFile), QFileInfo(path).absoluteFilePath());
}

}  // namespace ds::ui
