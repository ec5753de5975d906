// One running program per user: a later launch hands over to the first, and a socket
// left behind is taken over only when nobody answers on it.

#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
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

TEST(SingleInstancePathTest, LivesInTheUsersRuntimeFolder)
{
    QTemporaryDir runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::defaultSocketPath(), runtime.filePath(QStringLiteral("quillorna.socket")));
    qputenv("XDG_RUNTIME_DIR", previous);
}

}  // namespace
