#pragma once
// The administrator's command line: argument parsing, set-up of the program folder, settings
// and the non-interactive user host, and the dispatch to the sub-commands.
#include <QString>
#include <QStringList>
#include <cstdio>

namespace ds::admin {

// Runs one command line (without the program name); returns the exit status (AdminExit.h).
int runAdmin(const QStringList& arguments, FILE* out = stdout, FILE* err = stderr);

// The text of --help.
QString helpText();

}  // namespace ds::admin
