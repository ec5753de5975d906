/*
 * Runs platform::ScriptedWhisperRuntime through the WhisperRuntime and WhisperRecognizer
 * interfaces, checking that scripted answers and load errors come out as set and that a load
 * leaves a complete model folder only when it succeeds. Small coroutines await the calls and store
 * the outcome in variables of the test. No event loop is run: the results are read right after
 * each call, so the scripted operations must finish without waiting for one.
 */
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "platform/LocalizedError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Transcription {
    bool finished = false;
    std::vector<QString> texts;
    std::optional<QString> error;
};

// `recognizer` and `out` are references kept in the coroutine's frame, so both must outlive it;
// `options` is copied into the frame.
QCoro::Task<> transcribe(platform::WhisperRecognizer& recognizer, std::size_t sampleCount,
    platform::WhisperDecodingOptions options, Transcription& out)
{
    try {
        for (const auto& result : co_await recognizer.transcribe(std::vector<float>(sampleCount), options)) {
            out.texts.push_back(result.text);
        }
    } catch (const platform::LocalizedError& error) {
        // Caught inside the coroutine and kept as text, because the callers drop the returned task
        // and would not see the exception.
        out.error = error.localizedDescription();
    }
    out.finished = true;
}

TEST(ScriptedWhisperRuntime, LoadsLeaveACompleteFolderAndRecognizersAnswerTheirScriptInOrder)
{
    QTemporaryDir root;
    platform::ScriptedWhisperRuntime runtime(root.path());
    auto scripted = runtime.recognizer("openai_whisper-base");
    // Answers are used up one per call, then the fallback takes over: the first call gets "hello",
    // the second the error, the third the two fallback segments.
    scripted->answers = {{{"hello"}, std::nullopt}, {{}, QString("Decoder failed.")}};
    scripted->fallbackAnswer = {{"hello world", "second segment"}, std::nullopt};

    std::shared_ptr<platform::WhisperRecognizer> recognizer;
    // The lambda captures nothing and takes references as parameters: captures would live in the
    // temporary closure, which is gone once this statement ends, even if the coroutine were still
    // suspended.
    [](platform::WhisperRuntime& r, std::shared_ptr<platform::WhisperRecognizer>& out) -> QCoro::Task<> {
        out = co_await r.makeRecognizer("openai_whisper-base", {.downloadAllowed = true, .verbose = false});
    }(runtime, recognizer);
    // The very object scripted above is handed out, so a script can be set before the load.
    ASSERT_EQ(recognizer, scripted);
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(runtime.modelFolder("openai_whisper-base")));

    Transcription first, second, third;
    transcribe(*recognizer, 16'001, {}, first);
    transcribe(*recognizer, 32'000, {platform::WhisperDecodingOptions::Task::translate, QString("de")}, second);
    transcribe(*recognizer, 48'000, {}, third);

    EXPECT_EQ(first.texts, std::vector<QString> {"hello"});
    EXPECT_EQ(second.error, "Decoder failed.");
    EXPECT_EQ(third.texts, (std::vector<QString> {"hello world", "second segment"}));
    // The call that failed is recorded as well.
    ASSERT_EQ(scripted->calls.size(), 3u);
    EXPECT_EQ(scripted->calls[1].sampleCount, 32'000u);
    EXPECT_EQ(scripted->calls[1].options.task, platform::WhisperDecodingOptions::Task::translate);
    EXPECT_EQ(scripted->calls[1].options.language, "de");
}

TEST(ScriptedWhisperRuntime, AScriptedLoadFailureLeavesNoFolder)
{
    QTemporaryDir root;
    platform::ScriptedWhisperRuntime runtime(root.path());
    // Keyed by model name and set before the load that is to fail.
    runtime.loadErrors["openai_whisper-tiny"] = "The model hub has no model named openai_whisper-tiny.";

    std::optional<QString> error;
    [](platform::WhisperRuntime& r, std::optional<QString>& out) -> QCoro::Task<> {
        try {
            co_await r.makeRecognizer("openai_whisper-tiny", {});
        } catch (const platform::LocalizedError& e) {
            out = e.localizedDescription();
        }
    }(runtime, error);

    EXPECT_EQ(error, "The model hub has no model named openai_whisper-tiny.");
    EXPECT_FALSE(platform::WhisperRuntime::isCompleteModelFolder(runtime.modelFolder("openai_whisper-tiny")));
}

}  // namespace
