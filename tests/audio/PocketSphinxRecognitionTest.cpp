#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::SpeechAudioBufferRecognitionRequest;
using platform::SpeechRecognitionResult;
using platform::pocketsphinx::PocketSphinxRecognition;

const QString sentence = QStringLiteral("please send the report to the team by friday");

struct Heard {
    std::vector<SpeechRecognitionResult> results;
    std::optional<QString> error;
    bool isFinished() const { return error || (!results.empty() && results.back().isFinal); }
};

bool waitFor(const std::function<bool()>& done)
{
    return testing_support::runEventLoopUntil(done, std::chrono::seconds(60));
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
    const auto speech = testing_support::synthesizeSpeech(sentence + QStringLiteral("."),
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
    const auto task = recognizer->recognitionTask(
        request, [&](const std::optional<SpeechRecognitionResult>& result, const std::optional<QString>& failure) {
            if (result) {
                heard.results.push_back(*result);
            }
            heard.error = failure;
        });
    const platform::AudioFormat format {48000, 2, platform::AudioSampleType::float32};
    const qsizetype bufferBytes = 1024 * format.bytesPerFrame();
    for (qsizetype offset = 0; offset < speech->size(); offset += bufferBytes) {
        request->append(platform::AudioBuffer(format, speech->mid(offset, bufferBytes)));
    }
    request->endAudio();
    ASSERT_TRUE(waitFor([&] { return heard.isFinished(); }));

    ASSERT_EQ(heard.error, std::nullopt);
    const QString finalText = heard.results.back().formattedString;
    EXPECT_LE(testing_support::wordErrorRate(sentence, finalText), 0.25) << finalText.toStdString();
    // Partial results came first, each the whole text so far.
    ASSERT_GE(heard.results.size(), 2u);
    EXPECT_FALSE(heard.results.front().isFinal);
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

TEST(PocketSphinxRecognitionTest, TheDebianModelServesEnglishAndTheProgramsOwnLocale)
{
    PocketSphinxRecognition recognition;
    EXPECT_TRUE(recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_TRUE(recognition.makeRecognizer(QLocale::c()));
    EXPECT_FALSE(recognition.makeRecognizer(QLocale(QLocale::Japanese, QLocale::Japan)));
}

}  // namespace
