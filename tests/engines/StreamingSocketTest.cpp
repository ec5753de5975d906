// The streaming connection's own words for how it ended, where no service ever answered.

#include "engines/StreamingSocket.h"

#include "platform/Clock.h"
#include "support/EventLoopWait.h"

#include <QNetworkRequest>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

// Opens a connection to the address and returns the cause it ended with.
std::optional<QString> causeOfEnd(const QUrl& url)
{
    std::optional<QString> cause;
    quillorna::StreamingSocket socket(
        QNetworkRequest(url), platform::Clock::system(), 30s, [](const QString&) {},
        [&cause](const QString& ended) { cause = ended; });
    EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return cause.has_value(); }, 20s));
    return cause;
}

// A host no name server knows is reported the way the key test reports it, so that the
// overlay and the key test give the one reason in the same words.
TEST(StreamingSocketTest, AnUnknownHostIsNamedAsTheKeyTestNamesIt)
{
    const std::optional<QString> cause = causeOfEnd(QUrl(QStringLiteral("wss://speech.quillorna.invalid/v1/listen")));
    ASSERT_TRUE(cause);
    EXPECT_EQ(*cause, QStringLiteral("could not be reached (Host speech.quillorna.invalid not found)"));
}

// A refused connection says so, never "Unknown error".
TEST(StreamingSocketTest, ARefusedConnectionIsNamed)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const std::optional<QString> cause = causeOfEnd(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(port)));
    ASSERT_TRUE(cause);
    EXPECT_EQ(*cause, QStringLiteral("could not be reached (Connection refused)"));
}

}  // namespace
