#include "ui/host/SingleManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

namespace ds::ui {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
constexpr int AnswerWaitMs = 3000;

// The same data book reached by another spelling of its path is the same data book.
QString keyOf(const QString& dataBookPath) {
    const QFileInfo fi(dataBookPath);
    const QString canonical = fi.canonicalFilePath();
    const QString path = canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

}  // namespace

QString SingleManager::lockFilePath(const QString& dataBookPath) {
    return QDir::temp().filePath(QStringLiteral("datasheet-manager-") + keyOf(dataBookPath) +
                                 QStringLiteral(".lock"));
}

QString SingleManager::serverName(const QString& dataBookPath) {
    return QStringLiteral("datasheet-manager-") + keyOf(dataBookPath);
}

QString AlreadyRunningText(const QString& dataBookPath) {
    return QStringLiteral("账套管理器已经在使用账套簿 ") + QDir::toNativeSeparators(dataBookPath) +
           QStringLiteral(
               " ，但无法将它的窗口切换到前台。\r\n\r\n请在任务栏中找到已打开的"
               "账套管理器窗口；如果它已无响应，请结束它后再试。");
}

SingleManager::SingleManager(const QString& dataBookPath, QObject* parent)
    : QObject(parent), m_dataBook(dataBookPath) {}

SingleManager::~SingleManager() {
    if (m_server) m_server->close();
}

SingleManager::Start SingleManager::start() {
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_dataBook));
    // A lock left by a manager that crashed is taken over (its process is gone).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(200)) {
        // Only a lock another manager holds means another manager: one that cannot be made at
        // all (a temporary folder this user may not write) says nothing about the others. Then
        // a running manager is still asked to come forward; with none answering this one runs
        // without the guard (the data book's own locks keep two managers' operations apart).
        const bool held = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        if (knock()) return Start::Activated;
        return held ? Start::NotReachable : Start::First;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_dataBook);
    // We hold the lock: a socket file of that name is a leftover of a crashed manager.
    QLocalServer::removeServer(name);
    if (m_server->listen(name))
        connect(m_server, &QLocalServer::newConnection, this, &SingleManager::onKnock);
    return Start::First;
}

bool SingleManager::knock() {
    QLocalSocket socket;
    socket.connectToServer(serverName(m_dataBook));
    if (!socket.waitForConnected(AnswerWaitMs)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(AnswerWaitMs)) return false;
    // The running manager answers once its window is in front.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(AnswerWaitMs)) return false;
    return socket.readLine() == kDone;
}

void SingleManager::onKnock() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine() != kActivate) {
                socket->disconnectFromServer();
                return;
            }
            if (m_window) {
                if (m_window->isMinimized())
                    m_window->showNormal();
                else
                    m_window->show();
                m_window->raise();
                m_window->activateWindow();
            }
            Q_EMIT activationRequested();
            socket->write(kDone);
            socket->flush();
        });
    }
}

}  // namespace ds::ui
