#pragma once

#include "ScriptedAudioFixture.h"

#include "pipeline/ServiceEndpoints.h"
#include "support/LocalWebSocketServer.h"
#include "support/TaskOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <numeric>

namespace testing_support {

// A JSON object as one compact text message, the form in which the services send theirs.
inline QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Deepgram's answer with `transcript`: a final one (is_final, and speech_final unless said
// otherwise) or one still under way.
inline QJsonObject deepgramResultsObject(const QString& transcript, bool isFinal, bool speechFinal)
{
    const QJsonObject alternative {{"transcript", transcript}, {"confidence", 0.98}};
    return QJsonObject {{"type", "Results"}, {"channel", QJsonObject {{"alternatives", QJsonArray {alternative}}}},
        {"is_final", isFinal}, {"speech_final", speechFinal}};
}

inline QString deepgramResults(const QString& transcript, bool isFinal)
{
    return jsonText(deepgramResultsObject(transcript, isFinal, isFinal));
}

// The JSON object of a message an engine sent as text; a binary message fails the test.
inline QJsonObject parsed(const LocalWebSocketServer::Message& message)
{
    EXPECT_FALSE(message.isBinary);
    return QJsonDocument::fromJson(message.payload).object();
}

// The mean of 16-bit samples: scripted audio is a steady level, so this follows it.
inline double meanSample(const QByteArray& samples)
{
    const auto* values = reinterpret_cast<const std::int16_t*>(samples.constData());
    const qsizetype count = samples.size() / 2;
    return std::accumulate(values, values + count, 0.0) / double(count);
}

// Scripted 48 kHz stereo audio and a local WebSocket server in place of the cloud services.
class CloudServiceFixture : public ScriptedAudioFixture
{
protected:
    using Connection = LocalWebSocketServer::Connection;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        endpoints.deepgramStreaming = server.url();
        endpoints.elevenLabsStreaming = server.url();
        // The OpenAI host and the relay are web origins: the engines connect to their
        // WebSocket form.
        QUrl webOrigin = server.url();
        webOrigin.setScheme(QStringLiteral("http"));
        endpoints.openAI = webOrigin;
        endpoints.relay = webOrigin;
        endpoints.relayCredentialHeader = "X-Test-Relay-Client";
        endpoints.relayCredentialValue = "test-client";
        hardware.nativeFormat = {48000, 2, platform::AudioSampleType::float32};
    }

    // The connection of the session started last, once the server accepted it; call once
    // per session.
    Connection& connection()
    {
        const size_t index = m_connectionsTaken++;
        EXPECT_TRUE(waitUntil([&] { return server.connections().size() > index; }));
        return *server.connections().at(index);
    }

    // Delivers tap buffers of 4800 frames (100 ms at 48 kHz) and runs until the processing
    // queue has handed them all on.
    void speak(int buffers, float level = 0.1f)
    {
        for (int buffer = 0; buffer < buffers; ++buffer) {
            EXPECT_TRUE(audio()->deliverFrames(4800, level));
        }
        waitUntil([this] { return isQuiet(); });
    }

    LocalWebSocketServer server;
    quillorna::ServiceEndpoints endpoints;

private:
    size_t m_connectionsTaken = 0;
};

// One cloud engine in that setting, its results and the reasons its service gave for
// ending a session.
template <typename Engine> class CloudEngineFixture : public CloudServiceFixture, protected SpeechEngineDriver
{
protected:
    void SetUp() override
    {
        CloudServiceFixture::SetUp();
        if constexpr (requires { Engine::saveAPIKey(QStringLiteral("test-key"), keys); }) {
            ASSERT_TRUE(testing_support::awaited(Engine::saveAPIKey(QStringLiteral("test-key"), keys)).saved);
        } else {
            // Engines on the language model's OpenAI key.
            keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"),
                QStringLiteral("test-key"));
        }
        engine = std::make_unique<Engine>(capture, settings, keys, clock, endpoints);
        engine->setSessionEndHandler([this](const QString& reason) { endReasons.append(reason); });
        log.clear();
    }

    void TearDown() override { engine.reset(); }

    quillorna::STTEngineProtocol& drivenEngine() override { return *engine; }

    // Starts on a microphone that fails every attempt: the start fails with the microphone's
    // reason, the socket it had opened closes normally, and nothing is left listening.
    void failTheCaptureStartAfterConnecting()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            hardware.queueStarts({platform::ScriptedStart::failing("No audio input device is available.")});
        }
        const auto started = launchStart();
        auto& session = connection();
        ASSERT_TRUE(driveClockUntil([&] { return started->finished; }));
        EXPECT_EQ(started->failure, "No audio input device is available.");
        ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
        EXPECT_EQ(session.closeCode, 1000);
        EXPECT_FALSE(engine->isTranscribing());
        EXPECT_FALSE(audio()->hasTap());
        EXPECT_EQ(audio()->observerCount(), 0);
    }

    std::unique_ptr<Engine> engine;
    // Starts a session with nothing reported yet and has the service send `texts`; the
    // session once the engine reported `reports` results, or nothing when the start or the
    // reports failed.
    Connection* startAndHear(const std::vector<QString>& texts, size_t reports)
    {
        reported.clear();
        const std::optional<QString> failure = start();
        EXPECT_EQ(failure, std::nullopt);
        if (failure) {
            return nullptr;
        }
        Connection& session = connection();
        for (const QString& text : texts) {
            session.sendText(text);
        }
        EXPECT_TRUE(waitForReports(reports)) << reported.size() << " of " << reports << " results reported";
        return reported.size() >= reports ? &session : nullptr;
    }

    QStringList endReasons;
};

}  // namespace testing_support
