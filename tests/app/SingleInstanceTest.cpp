// One running program per user: a later launch hands over to the first, a socket left
// behind is taken over only when nobody answers on it, and another user's socket means
// nothing.

#include "app/SingleInstance.h"

#include "support/EventLoopWait.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quillorna::SingleInstance;

// A Unix socket bound at `path` without anyone accepting on it; closing it leaves the
// file behind, as a copy that crashed does.
class RawSocket
{
public:
    explicit RawSocket(const QString& path, bool listening)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = path.toLocal8Bit();
        std::memcpy(
            address.sun_path, encoded.constData(), std::min<size_t>(encoded.size(), sizeof(address.sun_path) - 1));
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (listening) {
            bound = bound && ::listen(m_fd, 4) == 0;
        }
    }
    ~RawSocket() { close(); }
    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    bool bound = false;

private:
    int m_fd = -1;
};

// A program of another user (nobody) listening at `path` in a process of its own: it
// answers every request as a running copy would, or accepts and says nothing. Needs root
// to change users.
class OtherUsersListener
{
public:
    static constexpr uid_t otherUser = 65534;

    OtherUsersListener(const QString& path, bool answers)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        const QByteArray encoded = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0) {
                ::_exit(1);
            }
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(
                address.sun_path, encoded.constData(), std::min<size_t>(encoded.size(), sizeof(address.sun_path) - 1));
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
                || ::chmod(encoded.constData(), 0777) != 0 || ::listen(listener, 16) != 0) {
                ::_exit(2);
            }
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection >= 0 && answers) {
                    char request[64];
                    [[maybe_unused]] const auto received = ::read(connection, request, sizeof(request));
                    [[maybe_unused]] const auto answered = ::write(connection, "ok\n", 3);
                    ::close(connection);
                }
            }
        }
        ::close(ready[1]);
        pollfd waitForReady {ready[0], POLLIN, 0};
        char byte = 0;
        listening = m_pid > 0 && ::poll(&waitForReady, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUsersListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool listening = false;

private:
    pid_t m_pid = -1;
};

// The first copy, answering on a thread of its own as another process would.
class FirstCopy
{
public:
    explicit FirstCopy(const QString& path)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, path] {
                m_instance = std::make_unique<SingleInstance>(path);
                outcome = m_instance->handOverToRunningInstance();
                QObject::connect(m_instance.get(), &SingleInstance::reopenRequested, [this] { ++reopens; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FirstCopy()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    SingleInstance::Outcome outcome = SingleInstance::Outcome::otherCopySilent;
    std::atomic<int> reopens = 0;

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString socketPath() const { return folder.filePath(QStringLiteral("quillorna.socket")); }

    QTemporaryDir folder;
};

// Whether a copy that crashed earlier left its socket file where the first copy listens.
struct FirstCopyCase {
    const char* name;
    bool socketLeftByACrash;
};

class FirstCopyTest : public SingleInstanceTest, public ::testing::WithParamInterface<FirstCopyCase>
{
};

TEST_P(FirstCopyTest, TheFirstCopyListensAndEachLaterOneHandsOverAndIsAnswered)
{
    if (GetParam().socketLeftByACrash) {
        {
            RawSocket leftover(socketPath(), false);
            ASSERT_TRUE(leftover.bound);
        }
        ASSERT_TRUE(QFileInfo::exists(socketPath()));
    }

    FirstCopy first(socketPath());
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::runHere);

    SingleInstance second(socketPath());
    EXPECT_EQ(second.handOverToRunningInstance(), SingleInstance::Outcome::handedOver);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(first.reopens.load(), 1);

    SingleInstance third(socketPath());
    EXPECT_EQ(third.handOverToRunningInstance(), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(first.reopens.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstCopyTest,
    ::testing::Values(FirstCopyCase {"freshFolder", false}, FirstCopyCase {"socketLeftByACrashedCopy", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleInstanceTest, ACopyThatHoldsTheSocketButDoesNotAnswerKeepsIt)
{
    RawSocket silent(socketPath(), true);
    ASSERT_TRUE(silent.bound);

    SingleInstance instance(socketPath());
    EXPECT_EQ(instance.handOverToRunningInstance(), SingleInstance::Outcome::otherCopySilent);
    EXPECT_FALSE(instance.isListening());
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
}

// Another local user could listen where a launch looks and answer, and the launch said
// "already running" and ended while nothing ran; or keep silent, and the launch refused
// to start.
struct OtherUserCase {
    const char* name;
    bool answers;
};

class OtherUsersSocketTest : public SingleInstanceTest, public ::testing::WithParamInterface<OtherUserCase>
{
};

TEST_P(OtherUsersSocketTest, LeavesTheLaunchRunningAsTheInstance)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can play another user";
    }
    // A shared folder such as the temporary one, where both users may make files.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
    OtherUsersListener other(socketPath(), GetParam().answers);
    ASSERT_TRUE(other.listening);

    SingleInstance instance(socketPath());
    EXPECT_EQ(instance.handOverToRunningInstance(), SingleInstance::Outcome::runHere);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherUsersSocketTest,
    ::testing::Values(OtherUserCase {"answering", true}, OtherUserCase {"silent", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection that sends no whole line used to stay open for good: three thousand of
// them held three thousand descriptors.
TEST_F(SingleInstanceTest, AConnectionThatSendsNoWholeLineIsDropped)
{
    SingleInstance instance(socketPath());
    instance.setIdleConnectionTimeout(std::chrono::milliseconds(200));
    ASSERT_EQ(instance.handOverToRunningInstance(), SingleInstance::Outcome::runHere);
    int reopens = 0;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopens; });

    for (const QByteArray& sent : {QByteArray(), QByteArrayLiteral("reo")}) {
        SCOPED_TRACE(sent.toStdString());
        QLocalSocket idle;
        idle.connectToServer(socketPath());
        ASSERT_TRUE(idle.waitForConnected(5000));
        idle.write(sent);
        idle.flush();
        EXPECT_TRUE(testing_support::runEventLoopUntil(
            [&] { return idle.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(20)));
    }
    EXPECT_EQ(reopens, 0);
}

// Without a runtime folder the socket used to lie straight in the temporary folder, where
// another user could take its name first.
class PrivateFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_temporary = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        if (m_temporary.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_temporary);
        }
    }

    QString privateFolder() const { return temporary.filePath(QStringLiteral("quillorna-%1").arg(::getuid())); }

    QTemporaryDir temporary;

private:
    QByteArray m_runtime;
    QByteArray m_temporary;
};

TEST_F(PrivateFolderTest, TheSocketLivesInAFolderOnlyThisUserCanEnter)
{
    EXPECT_EQ(SingleInstance::defaultSocketPath(), privateFolder() + QStringLiteral("/quillorna.socket"));
    SingleInstance first;
    ASSERT_EQ(first.handOverToRunningInstance(), SingleInstance::Outcome::runHere);
    EXPECT_TRUE(first.isListening());
    struct stat status {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(privateFolder()).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(PrivateFolderTest, AFolderOfAnotherUserIsNotUsedAndTheLaunchRunsAnyway)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const QByteArray folder = QFile::encodeName(privateFolder());
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    ASSERT_EQ(::chown(folder.constData(), OtherUsersListener::otherUser, OtherUsersListener::otherUser), 0);

    SingleInstance instance;
    EXPECT_EQ(instance.handOverToRunningInstance(), SingleInstance::Outcome::runHere);
    EXPECT_FALSE(instance.isListening());
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::defaultSocketPath()));
}

TEST(SingleInstancePathTest, LivesInTheUsersRuntimeFolder)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::defaultSocketPath(), runtime.filePath(QStringLiteral("quillorna.socket")));
    qputenv("XDG_RUNTIME_DIR", previous);
}

}  // namespace
