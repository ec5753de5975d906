/*
 * Produces audio for tests and scores what a recognizer made of it. Spoken samples pass through
 * two external programs in turn, flite writing a wave file and sox converting it to headerless
 * samples, both inside a temporary folder that is removed on return. Silence and tones are
 * computed in memory, in the same 16-bit layout that speechAs16kMono asks sox for. Scoring reduces
 * both texts to lower-case words and counts the edits between them.
 */
#include "support/SpeechSamples.h"

#include "support/ServiceProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testing_support {
namespace {

bool run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start, runs past 60 seconds, crashes or exits non-zero counts as
    // failed. The exit status is checked before the code, which means something only after a
    // normal exit.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) {
            *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        }
        return false;
    }
    return true;
}

QStringList words(const QString& text)
{
    // Other characters are deleted, not turned into spaces, so "Well-known, isn't it" gives
    // "wellknown", "isn't", "it".
    return text.toLower()
        .remove(QRegularExpression(QStringLiteral("[^a-z0-9' ]")))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QByteArray pcm16(const std::vector<double>& samples)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size() * 2));
    for (double sample : samples) {
        // Clamping keeps the product within 16 bits: 0.5 becomes 16384, written as bytes 00 40,
        // and anything below -1.0 becomes -32767.
        const auto value = std::int16_t(std::lround(std::clamp(sample, -1.0, 1.0) * 32767));
        bytes.append(char(value & 0xff));
        bytes.append(char((value >> 8) & 0xff));
    }
    return bytes;
}

}  // namespace

std::optional<QByteArray> synthesizeSpeech(
    const QString& sentence, const QString& soxOutputFormat, QString* error, const QString& soxEffects)
{
    for (const QString& program : {QStringLiteral("flite"), QStringLiteral("sox")}) {
        if (!programExists(program)) {
            if (error) {
                *error = program + QStringLiteral(" is not installed");
            }
            return std::nullopt;
        }
    }
    QTemporaryDir folder;
    const QString wave = folder.filePath(QStringLiteral("speech.wav"));
    const QString raw = folder.filePath(QStringLiteral("speech.raw"));
    if (!run(QStringLiteral("flite"),
            {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), sentence, QStringLiteral("-o"),
                wave},
            error)) {
        return std::nullopt;
    }
    // sox applies format options to the file named after them and reads effects after the output
    // file, so this order matters.
    QStringList soxArguments {wave};
    soxArguments += soxOutputFormat.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    soxArguments += {QStringLiteral("-t"), QStringLiteral("raw"), raw};
    soxArguments += soxEffects.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!run(QStringLiteral("sox"), soxArguments, error)) {
        return std::nullopt;
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("sox wrote nothing");
        }
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QByteArray> speechAs16kMono(const QString& sentence, QString* error)
{
    return synthesizeSpeech(sentence, QStringLiteral("-r 16000 -c 1 -b 16 -e signed-integer"), error);
}

QByteArray silence16kMono(double seconds)
{
    // Doubling after the cast keeps whole samples: 0.5 seconds is 8000 samples, 16000 bytes.
    return QByteArray(qsizetype(seconds * 16000) * 2, '\0');
}

QByteArray tone16kMono(double frequency, double seconds, double amplitude)
{
    std::vector<double> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / 16000);
    }
    return pcm16(samples);
}

double wordErrorRate(const QString& reference, const QString& hypothesis)
{
    const QStringList expected = words(reference);
    const QStringList heard = words(hypothesis);
    if (expected.isEmpty()) {
        return heard.isEmpty() ? 0.0 : 1.0;
    }
    // Edit distance over words.
    std::vector<int> previous(size_t(heard.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j) {
        previous[j] = int(j);
    }
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (expected[i - 1] == heard[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        // After the swap the finished row is in previous, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return double(previous.back()) / double(expected.size());
}

}  // namespace testing_support
