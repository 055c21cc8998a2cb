#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace ds::test {

namespace {
int runQuietly(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(30000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
}  // namespace

SmallDisk::SmallDisk(qint64 bytes) : m_path(m_dir.path() + QStringLiteral("/disk")) {
    QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QFile::setPermissions(m_dir.path(), all);
    if (!QDir().mkpath(m_path)) return;
    m_mounted = runQuietly(QStringLiteral("mount"),
                           {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=%1,mode=0777").arg(bytes), QStringLiteral("tmpfs"),
                            m_path}) == 0;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) runQuietly(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
}

void SmallDisk::fill() const {
    QFile f(file(QStringLiteral("filler")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    // The last bytes a block did not take.
    const QByteArray byte(1, 'x');
    while (f.write(byte) == 1 && f.flush()) {
    }
}

}  // namespace ds::test
