#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace testing_support {

// The sentence the speech tests have a voice say into the program, one the recognizers of
// this build hear well.
inline const QString spokenSentence = QStringLiteral("please send the report to the team by friday");

// Speech made at test time with flite's "slt" voice and sox; nothing is committed.
// Nothing when either program is missing or fails (the reason in `error`).
// `soxOutputFormat` are sox's output options, `soxEffects` what sox does on the way.
std::optional<QByteArray> synthesizeSpeech(
    const QString& sentence, const QString& soxOutputFormat, QString* error, const QString& soxEffects = {});

// 16 kHz mono signed 16-bit little-endian, as the virtual microphone takes it.
std::optional<QByteArray> speechAs16kMono(const QString& sentence, QString* error);

// `seconds` of silence or of a sine tone in the virtual microphone's format.
QByteArray silence16kMono(double seconds);
QByteArray tone16kMono(double frequency, double seconds, double amplitude = 0.5);

// Word error rate of `hypothesis` against `reference`: (substitutions + deletions +
// insertions) / reference words, case and punctuation ignored.
double wordErrorRate(const QString& reference, const QString& hypothesis);

}  // namespace testing_support
