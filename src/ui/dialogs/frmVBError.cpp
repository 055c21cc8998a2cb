#include "ui/dialogs/frmVBError.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>

#include "app/AppState.h"
#include "databook/Bussiness.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {

bool IsFourKeyChord(const QEvent* event, int key) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<const QKeyEvent*>(event);
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                        Qt::MetaModifier);
    return k->key() == key && mods == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

frmVBError::frmVBError(const AppError& error, QWidget* parent) : QDialog(parent), m_error(error) {
    setObjectName(QStringLiteral("frmVBError"));
    setWindowTitle(QStringLiteral("错误报告"));
    resize(520, 360);
    auto* grid = new QGridLayout(this);

    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    grid->addWidget(image, 0, 0, Qt::AlignTop);
    auto* heading = new QLabel(QStringLiteral("程序发生异常错误。"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.2);
    heading->setFont(hf);
    grid->addWidget(heading, 0, 1, 1, 2);

    txtErrorNo = new QLineEdit(this);
    txtSource = new QLineEdit(this);
    txtDescription = new QPlainTextEdit(this);
    txtDebug = new QPlainTextEdit(this);
    txtErrorNo->setObjectName(QStringLiteral("txtErrorNo"));
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDebug->setObjectName(QStringLiteral("txtDebug"));
    for (auto* e : {txtErrorNo, txtSource}) e->setReadOnly(true);
    for (auto* e : {txtDescription, txtDebug}) e->setReadOnly(true);

    grid->addWidget(new QLabel(QStringLiteral("错误编号："), this), 1, 1);
    grid->addWidget(txtErrorNo, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("错误来源："), this), 2, 1);
    grid->addWidget(txtSource, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("错误描述："), this), 3, 1, Qt::AlignTop);
    // The debug box takes the description's place when it is switched on.
    grid->addWidget(txtDescription, 3, 2);
    grid->addWidget(txtDebug, 3, 2);
    txtDebug->hide();
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);

    auto* hint = new QLabel(
        QStringLiteral("如果同时按 Shift+Ctrl+Alt+Z 四键，则显示或隐藏可能存在的错误的调试信息"),
        this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    grid->addWidget(hint, 4, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnYes = new QPushButton(QStringLiteral("复制到剪切板"), this);
    cmdClose = new QPushButton(QStringLiteral("关闭"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    buttons->addWidget(btnYes);
    buttons->addWidget(cmdClose);
    grid->addLayout(buttons, 5, 0, 1, 3);
    connect(btnYes, &QPushButton::clicked, this, &frmVBError::btnYes_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    // The chord must reach the window whichever box has the focus.
    installEventFilter(this);
    for (auto* w : findChildren<QWidget*>()) w->installEventFilter(this);

    // The report is read with the normal pointer, whatever the failed operation left.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    txtErrorNo->setText(QString::number(error.number()));
    txtSource->setText(error.source());
    txtSource->setCursorPosition(0);
    txtDescription->setPlainText(error.reportDescription());
    txtDebug->setPlainText(DebugText(error, Clock::now()));
}

frmVBError::~frmVBError() { QApplication::restoreOverrideCursor(); }

bool frmVBError::eventFilter(QObject* watched, QEvent* event) {
    if (IsFourKeyChord(event, Qt::Key_Z)) {
        ToggleDebug();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmVBError::ToggleDebug() {
    const bool showDebug = txtDebug->isHidden();
    txtDebug->setVisible(showDebug);
    txtDescription->setVisible(!showDebug);
}

QString frmVBError::ReportBy() {
    // The company of the installation when one is known, otherwise who is at the computer.
    if (gBussiness && !gBussiness->Name().trimmed().isEmpty()) return gBussiness->Name().trimmed();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
    const QString machine = QSysInfo::machineHostName();
    if (user.isEmpty()) return machine;
    return machine.isEmpty() ? user : user + QLatin1Char('@') + machine;
}

QString frmVBError::DebugText(const AppError& error, const QDateTime& at) {
    QStringList lines = {ReportText(error, at), QString()};
    // The source, one class and operation a line, innermost first.
    const QStringList parts = error.source().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    lines << QStringLiteral("Call path:");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size() && i > 0) {
            lines << QStringLiteral("  ") + parts.at(i) + QLatin1Char('.') + parts.at(i + 1);
            ++i;
        } else {
            lines << QStringLiteral("  ") + parts.at(i);
        }
    }
    lines << QString() << QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())
          << QStringLiteral("System: ") + QSysInfo::prettyProductName()
          << QStringLiteral("Process: ") + QString::number(QCoreApplication::applicationPid());
    return lines.join(QStringLiteral("\r\n"));
}

QString frmVBError::ReportText(const AppError& error, const QDateTime& at) {
    const QString reportBy = ReportBy();
    const QStringList lines = {
        QStringLiteral("Error no: ") + QString::number(error.number()),
        QStringLiteral("Error source: ") + error.source(),
        QStringLiteral("Error description: ") + error.reportDescription(),
        QStringLiteral("App. name: ") + AppTitle(),
        QStringLiteral("App. path: ") + programFolder(),
        QStringLiteral("App. version: ") + AppVersionText(),
        QStringLiteral("Report by: ") + reportBy,
        QStringLiteral("Report at: ") + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void frmVBError::btnYes_Click() {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(ReportText(m_error, Clock::now()));
}

void ShowErrorReport(const AppError& error, QWidget* parent) {
    frmVBError dlg(error, parent ? parent : QApplication::activeWindow());
    execModal(dlg);
}

}  // namespace ds::ui
