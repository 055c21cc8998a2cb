#pragma once
// A whole installation at a fixed place, rebuilt from a snapshot before every run: the program
// folder with its data book and data sheets, a second save folder, a backup folder, a save folder
// on another file system (when there is one), the settings file and a private temporary folder.
// Commands run through datasheet-admin, optionally under strace with a kill injected at the Nth
// call of one system call; afterwards the invariants of the data are checked.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ds::test::crash {

struct AdminRun {
    int code = -1;
    bool killed = false;  // the process was killed by the injected signal
    QString out, err;
};

// The sheets of the installation as "name|code|remark|state|file" lines (state: listed, hidden,
// recycled; file relative to the scene), sorted.
using SheetSet = QStringList;

class Scene {
  public:
    Scene();
    ~Scene();

    // The snapshot: the installation and its data sheets (GUIDs below), made once.
    void build();
    // Back to the snapshot.
    void reset();

    // Runs datasheet-admin with the scene's program folder, settings and temporary folder;
    // `kill` ("fsync:3") kills it at the third fsync; "inject=..." passes that fault to strace
    // ("inject=fsync:error=ENOSPC:when=3" fails the third fsync for a full disk).
    AdminRun admin(const QStringList& args, const QString& kill = QString()) const;
    // Runs it under strace and counts its calls of each of `syscalls`.
    AdminRun traced(const QStringList& args, const QStringList& syscalls,
                    QMap<QString, int>& calls) const;
    // Starts one without waiting (for the concurrency tests).
    class Running;
    std::unique_ptr<Running> start(const QStringList& args, const QString& kill = QString()) const;

    SheetSet sheets() const;
    // Every broken invariant, one line each (empty when all hold). `allowed` are the sheet sets
    // the data may be in (empty: any).
    QStringList violations(const QList<SheetSet>& allowed = {}) const;
    // The operations in the installation's operation log.
    int loggedOperations() const;
    // Broken invariants of the operation log after one operation (started when the log held
    // `since` operations) and the recovery's list: the operation has its entry when its effect is
    // there (成功, or 中断 when it was killed before it could say so), no entry of it says 成功
    // when its effect is not, none is left open, and the chain is whole. `done` and `undone`:
    // what the sheets show (neither when the operation leaves the sheet set as it was).
    QStringList logViolations(int since, bool done, bool undone) const;

    QString root() const { return m_live; }
    QString prog() const { return m_live + QStringLiteral("/prog"); }
    QString saveFolder() const { return prog() + QStringLiteral("/DataBook/DataSheets"); }
    QString elsewhere() const { return m_live + QStringLiteral("/elsewhere"); }
    QString backups() const { return m_live + QStringLiteral("/backups"); }
    QString tmp() const { return m_live + QStringLiteral("/tmp"); }
    // A folder on another file system, or empty when there is none to use.
    QString otherFs() const { return m_otherLive; }
    QString backupFile() const { return m_backupFile; }
    // A compressed archive of listedA in the backup folder.
    QString archiveFile() const { return m_archiveFile; }

    // The data sheets of the snapshot.
    QString listedA, listedB, recycledC, otherFsD, recycledFromOtherFsE;

  private:
    void buildFresh();
    bool makeOtherFs();
    void moveTo(const QString& oldLive, const QString& oldOther);
    QStringList collectFiles() const;

    QTemporaryDir m_base;
    QString m_live, m_snap, m_otherLive, m_otherSnap, m_backupFile, m_archiveFile;
};

class Scene::Running {
  public:
    virtual ~Running() = default;
    virtual AdminRun wait() = 0;
};

// The scene of this test process, built on first use.
Scene& sharedScene();

// The path of strace, or empty when it is not installed.
QString straceProgram();
// Why strace cannot be used here (not installed, or tracing not permitted), or empty.
QString straceUnusable();

}  // namespace ds::test::crash
