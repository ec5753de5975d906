#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::SpeechAudioBufferRecognitionRequest;
using platform::SpeechRecognitionResult;
using platform::pocketsphinx::PocketSphinxRecognition;

struct Heard {
    std::vector<SpeechRecognitionResult> results;
    std::optional<QString> error;
    bool isFinished() const { return error || (!results.empty() && results.back().isFinal); }
};

bool waitFor(const std::function<bool()>& done)
{
    return testing_support::runEventLoopUntil(done, std::chrono::seconds(60));
}

// Starts recognizing `request`; every result and failure lands in `heard`.
auto listen(platform::SpeechRecognizer& recognizer, const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& request,
    Heard& heard)
{
    return recognizer.recognitionTask(
        request, [&heard](const std::optional<SpeechRecognitionResult>& result, const std::optional<QString>& failure) {
            if (result) {
                heard.results.push_back(*result);
            }
            heard.error = failure;
        });
}

// Appends `speech` to the request in buffers of 1024 frames, as a microphone would, and ends it.
void feed(SpeechAudioBufferRecognitionRequest& request, const platform::AudioFormat& format, const QByteArray& speech)
{
    const qsizetype bufferBytes = 1024 * format.bytesPerFrame();
    for (qsizetype offset = 0; offset < speech.size(); offset += bufferBytes) {
        request.append(platform::AudioBuffer(format, speech.mid(offset, bufferBytes)));
    }
    request.endAudio();
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(PocketSphinxRecognitionTest, SynthesizedSpeechAt48kStereoIsRecognized)
{
    QString error;
    // What a typical microphone delivers: 48 kHz, two channels, float.
    const auto speech = testing_support::synthesizeSpeech(testing_support::spokenSentence + QStringLiteral("."),
        QStringLiteral("-r 48000 -c 2 -b 32 -e floating-point"), &error, QStringLiteral("pad 0.3 1"));
    if (!speech) {
        GTEST_SKIP() << error.toStdString();
    }
    PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->isAvailable());
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());

    auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    request->shouldReportPartialResults = true;
    Heard heard;
    const auto task = listen(*recognizer, request, heard);
    feed(*request, {48000, 2, platform::AudioSampleType::float32}, *speech);
    ASSERT_TRUE(waitFor([&] { return heard.isFinished(); }));

    ASSERT_EQ(heard.error, std::nullopt);
    const QString finalText = heard.results.back().formattedString;
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, finalText), 0.25)
        << finalText.toStdString();
    // Partial results came first, each the whole text so far.
    ASSERT_GE(heard.results.size(), 2u);
    EXPECT_FALSE(heard.results.front().isFinal);
}

TEST(PocketSphinxRecognitionTest, PartialTextIsLookedUpOncePerBatchOfAudio)
{
    QString error;
    const auto speech = testing_support::speechAs16kMono(testing_support::spokenSentence + QStringLiteral("."), &error);
    if (!speech) {
        GTEST_SKIP() << error.toStdString();
    }
    PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(recognizer);

    // The whole sentence, in buffers of 64 ms, is there when the recognizer starts: it takes
    // it as one batch.
    auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    request->shouldReportPartialResults = true;
    feed(*request, {16000, 1, platform::AudioSampleType::int16}, *speech);
    Heard heard;
    const auto task = listen(*recognizer, request, heard);
    ASSERT_TRUE(waitFor([&] { return heard.isFinished(); }));
    ASSERT_EQ(heard.error, std::nullopt);

    // The words settled at the pause after the sentence, and the text at the end of the
    // batch (the same words, so not reported again): never a look-up per buffer.
    const auto partials = std::count_if(heard.results.begin(), heard.results.end(),
        [](const SpeechRecognitionResult& result) { return !result.isFinal; });
    EXPECT_GE(partials, 1);
    EXPECT_LE(partials, 2);
    const QString finalText = heard.results.back().formattedString;
    EXPECT_TRUE(heard.results.back().isFinal);
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, finalText), 0.25)
        << finalText.toStdString();
}

// What one dictation of the audio gave: its final text and every partial text before it.
struct Dictation {
    QString finalText;
    QStringList partials;
};

// Feeds 16 kHz mono audio as a microphone would, in buffers of 1024 frames, and ends it.
std::optional<Dictation> dictate(platform::SpeechRecognizer& recognizer, const QByteArray& speech)
{
    auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
    request->shouldReportPartialResults = true;
    Heard heard;
    const auto task = listen(recognizer, request, heard);
    feed(*request, {16000, 1, platform::AudioSampleType::int16}, speech);
    // A minute of speech takes the recognizer a while, and a busy machine may make that
    // several times longer: the wait goes on for as long as results keep coming.
    std::size_t seen = 0;
    while (!heard.isFinished() && waitFor([&] { return heard.isFinished() || heard.results.size() > seen; })) {
        seen = heard.results.size();
    }
    if (!heard.isFinished() || heard.error) {
        ADD_FAILURE() << "no final result: " << heard.error.value_or(QString()).toStdString();
        return std::nullopt;
    }
    Dictation dictation {heard.results.back().formattedString, {}};
    for (const SpeechRecognitionResult& result : heard.results) {
        if (!result.isFinal) {
            dictation.partials.append(result.formattedString);
        }
    }
    return dictation;
}

int wordErrors(const QString& reference, const QString& hypothesis)
{
    const double words = double(reference.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    return int(std::lround(testing_support::wordErrorRate(reference, hypothesis) * words));
}

TEST(PocketSphinxRecognitionTest, EveryDictationInARowIsAsAccurateAsTheFirst)
{
    const QString spoken = QStringLiteral("please send the report to the team by friday the meeting moves to nine in "
                                          "the morning and the budget needs one more review");
    QString error;
    const auto speech = testing_support::speechAs16kMono(spoken + QStringLiteral("."), &error);
    if (!speech) {
        GTEST_SKIP() << error.toStdString();
    }
    // A dictation program reuses its loaded decoder from one dictation to the next.
    PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(recognizer);

    std::optional<QString> firstText;
    for (int dictation = 1; dictation <= 5; ++dictation) {
        const auto heard = dictate(*recognizer, *speech);
        ASSERT_TRUE(heard);
        std::printf("dictation %d: %d of 24 words wrong: %s\n", dictation, wordErrors(spoken, heard->finalText),
            qPrintable(heard->finalText));
        // Nothing carries over from one dictation to the next: the same audio gives the
        // same words every time.
        if (firstText) {
            EXPECT_EQ(heard->finalText, *firstText) << "dictation " << dictation;
        } else {
            firstText = heard->finalText;
        }
    }
}

TEST(PocketSphinxRecognitionTest, AMinuteOfSpeechWithoutAPauseIsRecognizedWhole)
{
    // About a minute of speech read without stopping, as one long run of words.
    const QString spoken = QStringLiteral(
        "good morning everyone thank you for joining the call today we want to look at the plans for the next "
        "quarter and make sure that every team knows what comes first the sales team will visit the new customers "
        "in the north and the support team will answer the questions that came in over the last two weeks we also "
        "need to talk about the budget because the costs of the new office were higher than we thought the board "
        "wants a short report by the end of the month with the numbers for each project please send your part to "
        "me before friday so that i have time to read it and to ask questions if something is not clear after "
        "that we will meet again on monday morning at nine to decide which projects we keep and which ones we stop "
        "for now one more thing the kitchen on the second floor will be closed next week while the workers put in "
        "new lights and a new floor so please bring your own coffee or use the kitchen on the first floor the "
        "parking lot behind the building will also be closed on tuesday and wednesday so you may want to take the "
        "train or the bus on those days if you have any questions about this write to the office manager she will "
        "be happy to help you thank you all for your work and have a good day");
    QString error;
    const auto speech = testing_support::speechAs16kMono(spoken, &error);
    if (!speech) {
        GTEST_SKIP() << error.toStdString();
    }
    const double seconds = double(speech->size()) / 2 / 16000;
    ASSERT_GT(seconds, 50);
    PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(recognizer);

    const auto heard = dictate(*recognizer, *speech);
    ASSERT_TRUE(heard);
    const double finalRate = testing_support::wordErrorRate(spoken, heard->finalText);
    std::printf("%.1f s of speech: final %.1f %% WER, last partial %.1f %% WER\n", seconds, finalRate * 100,
        heard->partials.isEmpty() ? 100.0 : testing_support::wordErrorRate(spoken, heard->partials.back()) * 100);
    EXPECT_LE(finalRate, 0.15) << heard->finalText.toStdString();
    // The words were settled during the dictation, a part at a time, so that the end only
    // finishes the last part: a partial text that holds most of the words already is the
    // beginning of the final text, word for word.
    const QStringList finalWords = heard->finalText.split(QLatin1Char(' '));
    const bool settledEarly = std::any_of(heard->partials.begin(), heard->partials.end(), [&](const QString& partial) {
        const QStringList words = partial.split(QLatin1Char(' '));
        return words.size() >= finalWords.size() / 2 && finalWords.mid(0, words.size()) == words;
    });
    EXPECT_TRUE(settledEarly);
}

TEST(PocketSphinxRecognitionTest, ALanguageHasARecognizerOnlyWhereItsModelIsInstalled)
{
    QTemporaryDir root;
    for (const char* folder : {"de-de/de-de", "fr-fr/acoustic"}) {
        QDir(root.path()).mkpath(QString::fromLatin1(folder));
    }
    touch(root.filePath("de-de/de-de/mdef"));
    touch(root.filePath("de-de/de-de.lm.bin"));
    touch(root.filePath("de-de/de-phone.lm.bin"));
    touch(root.filePath("de-de/cmudict-de.dict"));
    // French lacks its dictionary: not a usable model.
    touch(root.filePath("fr-fr/acoustic/mdef"));
    touch(root.filePath("fr-fr/fr.lm.bin"));

    PocketSphinxRecognition recognition(root.path());
    const auto austrian = recognition.makeRecognizer(QLocale(QLocale::German, QLocale::Austria));
    ASSERT_TRUE(austrian);
    EXPECT_TRUE(austrian->isAvailable());
    EXPECT_EQ(austrian->locale().name(), "de_AT");
    EXPECT_FALSE(recognition.makeRecognizer(QLocale(QLocale::French, QLocale::France)));
    EXPECT_FALSE(recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates)));

    // The user's language decides the default recognizer.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(recognition.makeDefaultRecognizer());
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_FALSE(recognition.makeDefaultRecognizer());
    QLocale::setDefault(QLocale::c());

    // A model that loses a file is no longer available.
    QFile::remove(root.filePath("de-de/cmudict-de.dict"));
    EXPECT_FALSE(austrian->isAvailable());
}

std::optional<bool> loadModel(platform::SpeechRecognizer& recognizer)
{
    std::optional<bool> loaded;
    auto load = [&]() -> QCoro::Task<> { loaded = co_await recognizer.loadModel(); };
    load();
    waitFor([&] { return loaded.has_value(); });
    return loaded;
}

TEST(PocketSphinxRecognitionTest, AModelLoadedAheadServesTheFirstDictation)
{
    PocketSphinxRecognition recognition;
    const auto english = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(english);
    EXPECT_EQ(loadModel(*english), true);

    QString error;
    const auto speech = testing_support::speechAs16kMono(testing_support::spokenSentence + QStringLiteral("."), &error);
    if (!speech) {
        GTEST_SKIP() << error.toStdString();
    }
    const auto heard = dictate(*english, *speech);
    ASSERT_TRUE(heard);
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, heard->finalText), 0.25)
        << heard->finalText.toStdString();
}

TEST(PocketSphinxRecognitionTest, TheDebianModelServesEnglishAndTheProgramsOwnLocale)
{
    PocketSphinxRecognition recognition;
    EXPECT_TRUE(recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_TRUE(recognition.makeRecognizer(QLocale::c()));
    EXPECT_FALSE(recognition.makeRecognizer(QLocale(QLocale::Japanese, QLocale::Japan)));
}

}  // namespace
