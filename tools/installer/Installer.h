#pragma once
// Lays out a complete program folder P: the folder tree, the workgroup files with their
// accounts, an empty data book, the templates, the icons, the help pages and the executables.
// Running it again never touches existing data books, data sheets or workgroup files.
#include <QString>
#include <QStringList>
#include <optional>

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

// Help topics: id -> page file name under "Help/".
QString helpPageFile(int topicId);

}  // namespace ds::install
