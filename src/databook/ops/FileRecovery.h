#pragma once
// The recovery step, run at the manager's start and before every administrator command: every
// file operation a crash interrupted is finished or undone (PendingFileOps), the engine's
// journals are settled, and the program's own leftovers (temporary files of its naming, their
// journals, old working folders) are removed, but only those no running operation holds. Safe to
// run by any number of processes at once and while other operations run.
namespace ds {

namespace db {
class Connection;
}

// `book`: a connection to the data book the caller opened already (dataBookCtler::OpenDataBook),
// used instead of a second one; without it the step opens its own.
void RecoverFileOperations(db::Connection* book = nullptr);

}  // namespace ds
