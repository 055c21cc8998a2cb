#pragma once
// Lays out a complete program folder P: the folder tree, the workgroup files with their
// accounts, an empty data book, the templates, the icons, the help pages and the executables.
// Running it again never touches existing data books, data sheets or workgroup files.
#include <QString>
#include <QStringList>
#include <optional>

#include "app/ServerInstallation.h"

namespace ds::install {

struct InstallOptions {
    // Folder holding the main-program stand-ins "Marlow.exe" and "Wexford.exe"; empty: none.
    QString mainProgramFolder;
    // The manager's executable, copied into P when given.
    QString managerExecutable;
    // Folder with ready-made workgroup files (DataSheet.ztw, DataBook.ztw) to copy instead of
    // hashing the passwords again; empty: made here.
    QString workgroupSource;
    // When set, the installation's mode is written: true a client installation (link files to
    // a server's data sheets), false an ordinary one. Unset: the mode stays as it is.
    std::optional<bool> clientMode;
    // The group that shares the data folders (for save folders several accounts use): set, it
    // is written to the installation (empty: no group any more); unset, the installation's own
    // stays. With a group the data folders carry it and pass it on (setgid) and data files are
    // readable and writable by owner and group; without one by their owner only. Either way
    // nothing in them stays readable by everyone, also what an earlier installation made.
    std::optional<QString> group;
    // When set, the installation's PostgreSQL server (host, port, database user, TLS mode; the
    // password stays in libpq's password or service file). A client (clientMode true) offers
    // its data sheets when it links one; any other installation becomes a server installation,
    // whose new data sheets are databases on that server.
    // The group role and template database are kept from the installation when these leave
    // them empty.
    std::optional<ServerSettings> server;
    // With a server: the administrator's login that prepares the server once for this
    // installation (PrepareServerInstallation) before the settings are written; the group and
    // template get their default names where none are given. Empty: nothing is prepared.
    QString prepareAs;
};

struct InstallReport {
    QStringList created;  // files written, relative to P
    QStringList kept;     // existing files left as they were
};

// Raises AppError on failure, with a Chinese description; nothing half-made is left behind.
InstallReport installProgramFolder(const QString& folder, const InstallOptions& options = {});

// The pieces, for tests and fixtures. Each writes beside the target and renames into place.
QString schemaText(const QString& name);  // "databook.sql", "datasheet.sql", "client_link.sql"
void createDataBookFile(const QString& path);
void createBlankDataSheet(const QString& path);
void createSampleDataSheet(const QString& path);
void createClientBlankFile(const QString& path);
void createWorkgroupFiles(const QString& folder, const QString& workgroupSource);

// Gives the data folders of P (DataBook and its folders, data) and the files directly in them
// the modes of `group` (empty: owner only). Raises AppError when the group does not exist or a
// folder cannot be changed.
void applyDataModes(const QString& programFolder, const QString& group);

// Help topics: id -> page file name under "Help/".
QString helpPageFile(int topicId);

}  // namespace ds::install
