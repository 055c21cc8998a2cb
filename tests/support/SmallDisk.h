#pragma once
// A small file system of its own (tmpfs) for tests that fill a disk: mounted over a fresh
// folder, unmounted when it goes. Mounting needs root; where it is refused, `ready()` is false
// and the test is skipped rather than faked.
#include <QString>
#include <QTemporaryDir>

namespace ds::test {

class SmallDisk {
  public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return m_mounted; }
    const QString& path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    // Writes a filler file until the disk has no room left.
    void fill() const;

  private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

}  // namespace ds::test
