#pragma once
// A throw-away program folder per test: P with the DataBook tree, the workgroup files and,
// on request, the data book and the templates built from the schema in the repository.
#include <QString>
#include <QTemporaryDir>

namespace ds::test {

class TempProgramFolder {
  public:
    TempProgramFolder();
    ~TempProgramFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.path() + '/' + relative; }

    // Workgroup files of the installation (DataBook.ztw, DataSheet.ztw, LinkDataSheet.ztw,
    // data/Secured.mdw) with their accounts.
    void createWorkgroups();
    // A minimal data-sheet file that passes the probe: the workgroup's identity and an
    // s_QryClassConfig table. Returns its path.
    QString createMinimalDataSheet(const QString& path);
    // An empty data book (DataBook/DataBook.ztb) from schema/databook.sql and databook_only.sql
    // (as the installer embeds them).
    // Returns its path.
    QString createDataBook();
    // A complete program folder laid out by the installer: tree, workgroups, data book,
    // templates, icons, help pages and the main-program stand-ins.
    void install();

  private:
    QTemporaryDir m_dir;
};

// Workgroup files are costly to make (password hashing): one set is built per test run and copied.
QString cachedWorkgroupFolder();

}  // namespace ds::test
