#pragma once
// What each store does to replace a sheet's data (SheetStore::keepAside, SheetStore::stage): the
// file store's and the server store's halves, kept apart from the stores' other members.
#include <QString>
#include <functional>
#include <memory>

#include "databook/store/SheetStore.h"

namespace ds::StagedData {

// A hard link of the sheet's file at the first free candidate on its file system.
QString keepFileAside(const QString& sheet, const std::function<QString(int)>& candidate,
                      SheetFileOperation& op);

std::unique_ptr<SheetStore::Staged> stageFile(const QString& sheet, SheetFileOperation& op,
                                              std::unique_ptr<FileOps::TempFile> copy,
                                              const QString& source);

std::unique_ptr<SheetStore::Staged> stageDatabase(
    const QString& address, bool exists, SheetFileOperation& op, const QString& source, bool dump,
    const std::function<void(const QString& database)>& upload);

}  // namespace ds::StagedData
