#include "app/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillorna {
namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray reopenAnswer = QByteArrayLiteral("ok\n");
const QString socketName = QStringLiteral("quillorna.socket");
constexpr int connectTimeoutMs = 1000;
constexpr int answerTimeoutMs = 3000;

QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return folder.isEmpty() || !QDir(folder).exists() ? QString() : folder;
}

// The user on the other end of a connected local socket, when the system tells.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool isSameUser(qintptr descriptor)
{
    return peerUser(descriptor) == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_inPrivateFolder(socketPath.isEmpty() && runtimeFolder().isEmpty())
{
    m_socketPath = socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        // Without a runtime folder, a folder of this user's own in the temporary folder: a
        // socket file straight in the temporary folder could be taken by anyone first.
        return QDir(QDir::tempPath()).filePath(QStringLiteral("quillorna-%1/").arg(::getuid()) + socketName);
    }
    return QDir(folder).filePath(socketName);
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

std::optional<QString> SingleInstance::privateFolderProblem() const
{
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    const QByteArray encoded = QFile::encodeName(folder);
    // Only the last part is made: the temporary folder itself is the system's.
    if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status {
    };
    if (::lstat(encoded.constData(), &status) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (status.st_uid != ::getuid()) {
        return QStringLiteral("belongs to another user");
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(encoded.constData(), S_IRWXU) != 0) {
        return QStringLiteral("can be written by others");
    }
    return std::nullopt;
}

SingleInstance::Outcome SingleInstance::handOverToRunningInstance()
{
    if (m_inPrivateFolder) {
        if (const std::optional<QString> problem = privateFolderProblem()) {
            platform::logLine(QStringLiteral("[Quillorna] The folder of %1 %2; a second copy will not be noticed")
                                  .arg(m_socketPath, *problem));
            return Outcome::runHere;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Answer answer = askRunningInstanceToReopen();
        if (answer == Answer::reopened) {
            return Outcome::handedOver;
        }
        if (answer == Answer::noAnswer) {
            return Outcome::otherCopySilent;
        }
        if (answer == Answer::otherUser) {
            platform::logLine(QStringLiteral("[Quillorna] %1 is held by another user; it is not a copy of this program")
                                  .arg(m_socketPath));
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
    // Whatever another user's program says (or does not say) means nothing to this one.
    if (!isSameUser(socket.socketDescriptor())) {
        return Answer::otherUser;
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
        if (!isSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A connection that never sends its line would hold a descriptor for good.
        QTimer::singleShot(m_idleConnectionTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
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
