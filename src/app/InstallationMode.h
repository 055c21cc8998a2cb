#pragma once
// How an installation runs: an ordinary (standalone or server) installation, or a client that
// only keeps link files to data sheets shared by a server. The installer writes the choice into
// P/DataBook/installation.ini ("[Installation]" / "Mode=client"); start-up reads it. Without the
// file, or with any other mode, the installation is an ordinary one.
#include <QString>
#include <cstdint>

namespace ds {

// Main-program kind of a client installation.
constexpr int32_t ClientMainProKind = 3;

// P/DataBook/installation.ini of the given program folder (default: the running one).
QString InstallationFilePath(const QString& programFolder = QString());

// The run mode start-up assigns to gMainProKind: 3 for a client installation, otherwise 0.
int32_t InstallationMainProKind(const QString& programFolder = QString());

// Written by the installer. Raises 70 when the file cannot be written.
void WriteInstallationMode(const QString& programFolder, bool client);

// The group that shares the installation's data ("[Installation]" / "Group"), empty for none:
// with a group, new data files are readable and writable by the owner and that group (the
// save folders carry the group and pass it on), otherwise by their owner only.
QString InstallationGroup(const QString& programFolder = QString());
// Written by the installer; an empty group removes the entry. Raises 70 like the mode.
void WriteInstallationGroup(const QString& programFolder, const QString& group);
// Sets this process's file-mode mask from the installation's group (FileModes::apply).
void ApplyInstallationFileModes(const QString& programFolder = QString());

}  // namespace ds
