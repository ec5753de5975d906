#include "app/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace quillorna {
namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray reopenAnswer = QByteArrayLiteral("ok\n");
constexpr int connectTimeoutMs = 1000;
constexpr int answerTimeoutMs = 3000;

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // Without a runtime folder, a name of this user's own in the temporary folder.
        return QDir(QDir::tempPath()).filePath(QStringLiteral("quillorna-%1.socket").arg(::getuid()));
    }
    return QDir(folder).filePath(QStringLiteral("quillorna.socket"));
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Outcome SingleInstance::handOverToRunningInstance()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (askRunningInstanceToReopen()) {
        case Answer::reopened:
            return Outcome::handedOver;
        case Answer::noAnswer:
            return Outcome::otherCopySilent;
        case Answer::nobodyListens:
            break;
        }
        if (listen()) {
            return Outcome::runHere;
        }
        // The name is taken: by a copy that started at the same moment, asked once more,
        // or by a socket that a crashed copy left behind, which nobody answers on.
    }
    QLocalServer::removeServer(m_socketPath);
    if (!listen()) {
        platform::logLine(QStringLiteral("[Quillorna] Cannot listen on %1: %2; a second copy will not be noticed")
                              .arg(m_socketPath, m_server->errorString()));
    }
    return Outcome::runHere;
}

SingleInstance::Answer SingleInstance::askRunningInstanceToReopen() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        return Answer::nobodyListens;
    }
    // The answer says the request was taken: the other copy is alive, not the listening
    // socket of a hung process.
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(answerTimeoutMs)) {
        return Answer::noAnswer;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs)) {
            return Answer::noAnswer;
        }
    }
    return socket.readLine() == reopenAnswer ? Answer::reopened : Answer::noAnswer;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answerConnections);
    }
    return m_server->listen(m_socketPath);
}

void SingleInstance::answerConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A request is one short line; anything longer is not ours.
                if (socket->bytesAvailable() > reopenRequest.size()) {
                    socket->abort();
                }
                return;
            }
            if (socket->readLine() == reopenRequest) {
                // Answered once the request has been carried out.
                emit reopenRequested();
                socket->write(reopenAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace quillorna
