#pragma once
// One manager per data book: the first manager started on a data book holds a lock keyed by the
// data book's path and listens on a local socket of the same key; a second start asks it to
// bring its window to the front and ends.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace ds::ui {

class SingleManager : public QObject {
    Q_OBJECT
  public:
    enum class Start {
        First,         // this manager holds the data book: go on
        Activated,     // another manager has it and was asked to come to the front
        NotReachable,  // another manager has it but did not answer
    };

    // `dataBookPath`: the data book this manager works on (its lock and socket are keyed by it).
    explicit SingleManager(const QString& dataBookPath, QObject* parent = nullptr);
    ~SingleManager() override;

    Start start();
    // The window brought to the front when a second start knocks.
    void setWindow(QWidget* window) { m_window = window; }

    // The lock file and the socket name used for a data book.
    static QString lockFilePath(const QString& dataBookPath);
    static QString serverName(const QString& dataBookPath);

  Q_SIGNALS:
    void activationRequested();

  private:
    void onKnock();
    bool knock();

    QString m_dataBook;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};

// Message when another manager holds the data book but cannot be brought to the front.
QString AlreadyRunningText(const QString& dataBookPath);

}  // namespace ds::ui
