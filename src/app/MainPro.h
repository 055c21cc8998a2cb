#pragma once
// Finds, starts and reports the version of the suite's main program.
#include <QString>
#include <optional>

namespace ds {

class MainPro {
  public:
    // Executable name for a main-program kind ("Marlow.exe", "Wexford.exe", "QuarixQry.exe"),
    // empty for an unknown kind.
    static QString ExecutableName(int kind);

    // The main program's path, or none after the missing-program message.
    std::optional<QString> MainProFile(int kind) const;
    bool IsMainProFileExits(int kind) const;
    // Starts the main program with `arguments` as its one argument (no shell is involved, so the
    // text reaches it whatever it contains), plus "-Debug" in debug mode.
    bool ExecuteMainPro(const QString& arguments) const;
    QString MainProVersion() const;
};

}  // namespace ds
