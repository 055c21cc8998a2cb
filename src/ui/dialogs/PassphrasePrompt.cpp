#include "ui/dialogs/PassphrasePrompt.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

#include "dbtools/BackupReader.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {

QByteArray AskBackupPassphrase(const QString& backup) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("passphraseDialog"));
    dialog.setWindowTitle(QStringLiteral("加密的备份"));
    dialog.setLabelText(QStringLiteral("备份文件“") + QFileInfo(backup).fileName() +
                        QStringLiteral("”已加密。\n请输入备份时使用的口令："));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (execModal(dialog) != QDialog::Accepted) return {};
    QString text = dialog.textValue();
    dialog.setTextValue(QString());
    QByteArray out = text.toUtf8();
    text.fill(QLatin1Char(' '));
    return out;
}

void InstallPassphrasePrompt() { BackupReader::SetPassphraseSource(AskBackupPassphrase); }

}  // namespace ds::ui
