// The list window's command-bar tools. A tool is named by this enumeration everywhere in code,
// so a misspelt tool does not compile; the action's object name is the tool's historical name.
#pragma once

#include <QString>

namespace ds::ui {

enum class ListTool {
    Blank,
    Demo,
    Backup,
    Restore,
    BackupHistory,
    Detail,
    Repair,
    ZipDt,
    Del,
    OpenFolder,
    UndoDel,
    Others,
    Clear,
    IncludeRecycel,
    OpenRecycler,
    Options,
    Refresh,
    Relink,
    MigrateToServer,
    MigrateToFile,
    OperationLog,
};

// The commands that work on a data sheet's own data in its file: backups, restores, 压缩 and
// 清空数据. A client's links hold no business data, so a client installation does not offer them.
inline constexpr ListTool kFileOnlyTools[] = {
    ListTool::Backup, ListTool::Restore, ListTool::BackupHistory, ListTool::ZipDt, ListTool::Clear};

// "toolBlank", "toolDemo", ...: the action's object name.
inline QString toolName(ListTool t) {
    switch (t) {
        case ListTool::Blank:
            return QStringLiteral("toolBlank");
        case ListTool::Demo:
            return QStringLiteral("toolDemo");
        case ListTool::Backup:
            return QStringLiteral("toolBackup");
        case ListTool::Restore:
            return QStringLiteral("toolRestore");
        case ListTool::BackupHistory:
            return QStringLiteral("toolBackupHistory");
        case ListTool::Detail:
            return QStringLiteral("toolDetail");
        case ListTool::Repair:
            return QStringLiteral("toolRepair");
        case ListTool::ZipDt:
            return QStringLiteral("toolZipDt");
        case ListTool::Del:
            return QStringLiteral("toolDel");
        case ListTool::OpenFolder:
            return QStringLiteral("toolOpenFolder");
        case ListTool::UndoDel:
            return QStringLiteral("toolUndoDel");
        case ListTool::Others:
            return QStringLiteral("toolOthers");
        case ListTool::Clear:
            return QStringLiteral("toolClear");
        case ListTool::IncludeRecycel:
            return QStringLiteral("toolIncludeRecycel");
        case ListTool::OpenRecycler:
            return QStringLiteral("toolOpenRecycler");
        case ListTool::Options:
            return QStringLiteral("toolOptions");
        case ListTool::Refresh:
            return QStringLiteral("toolRefresh");
        case ListTool::Relink:
            return QStringLiteral("toolRelink");
        case ListTool::MigrateToServer:
            return QStringLiteral("toolMigrateToServer");
        case ListTool::MigrateToFile:
            return QStringLiteral("toolMigrateToFile");
        case ListTool::OperationLog:
            return QStringLiteral("toolOperationLog");
    }
    return {};
}

}  // namespace ds::ui
