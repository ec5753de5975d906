#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillorna {

// One running program per user. The first one listens on a local socket in the user's
// runtime folder; a later launch finds it there, asks it to reopen (bring up its settings
// window) and steps aside.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `socketPath` empty: the default place, $XDG_RUNTIME_DIR/quillorna.socket.
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        // No other copy runs: this one listens now (or, when it cannot, runs unguarded), and
        // reopenRequested is emitted for each later launch.
        runHere,
        // The running copy took the reopen request; this one exits.
        handedOver,
        // A copy holds the socket but did not answer; this one exits without touching it.
        otherCopySilent,
    };

    Outcome handOverToRunningInstance();

    QString socketPath() const { return m_socketPath; }
    bool isListening() const;

    static QString defaultSocketPath();

signals:
    void reopenRequested();

private:
    enum class Answer { nobodyListens, reopened, noAnswer };
    Answer askRunningInstanceToReopen() const;
    bool listen();
    void answerConnections();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

}  // namespace quillorna
