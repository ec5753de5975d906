#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;

namespace quillorna {

// One running program per user. The first one listens on a local socket in a folder only
// this user can write (the runtime folder, or a private folder in the temporary folder
// without one); a later launch finds it there, asks it to reopen (bring up its settings
// window) and steps aside. Only a copy of the same user is believed: a socket held by
// another user neither ends nor blocks a launch.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `socketPath` empty: the default place (see defaultSocketPath).
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        // No other copy of this user runs: this one listens now (or, when it cannot, runs
        // unguarded), and reopenRequested is emitted for each later launch.
        runHere,
        // The running copy took the reopen request; this one exits.
        handedOver,
        // A copy of this user holds the socket but did not answer; this one exits without
        // touching it.
        otherCopySilent,
    };

    Outcome handOverToRunningInstance();

    QString socketPath() const { return m_socketPath; }
    bool isListening() const;
    // A connection that has not sent its request within this time is dropped.
    void setIdleConnectionTimeout(std::chrono::milliseconds timeout) { m_idleConnectionTimeout = timeout; }

    // $XDG_RUNTIME_DIR/quillorna.socket; without a runtime folder,
    // <temporary folder>/quillorna-<uid>/quillorna.socket.
    static QString defaultSocketPath();

signals:
    void reopenRequested();

private:
    enum class Answer { nobodyListens, reopened, noAnswer, otherUser };
    Answer askRunningInstanceToReopen() const;
    // Why the private folder cannot hold the socket; made when it is missing.
    std::optional<QString> privateFolderProblem() const;
    bool listen();
    void answerConnections();

    QString m_socketPath;
    // The folder is the program's own and checked before use (no runtime folder).
    bool m_inPrivateFolder = false;
    std::chrono::milliseconds m_idleConnectionTimeout {3000};
    QLocalServer* m_server = nullptr;
};

}  // namespace quillorna
