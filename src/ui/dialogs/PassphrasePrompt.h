#pragma once
// The window's passphrase for an encrypted backup (BackupReader's passphrase source): a password
// field naming the backup. The passphrase lives in memory for the one read and nowhere else.
#include <QByteArray>
#include <QString>

namespace ds::ui {

// Asks for the passphrase of the encrypted backup `backup`; empty when the user cancels.
QByteArray AskBackupPassphrase(const QString& backup);

// Makes the backup reader ask with AskBackupPassphrase.
void InstallPassphrasePrompt();

}  // namespace ds::ui
