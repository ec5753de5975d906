#include "pipeline/TranscriptCleanup.h"

#include <QRegularExpression>

#include <array>

namespace quillorna {
namespace {

// Removed in this order, case-insensitively, before the bracket patterns run. The ones
// with punctuation inside would survive the patterns.
constexpr std::array<const char16_t*, 26> literalTags = {
    u"[BLANK_AUDIO]",
    u"[ BLANK_AUDIO ]",
    u"[blank_audio]",
    u"[silence]",
    u"[ Silence ]",
    u"( silence )",
    u"(silence)",
    u"[no audio]",
    u"[Silencio]",
    u"[Music]",
    u"[music]",
    u"[MUSIC]",
    u"[MUSIC PLAYING]",
    u"(music)",
    u"[ Pause ]",
    u"[Pause]",
    u"(Pause)",
    u"[GASP]",
    u"(crunching)",
    u"(door slams)",
    u"(scissors snipping)",
    u"(Applause.)",
    u"(Applause)",
    u"( retirement bell rang )",
    u"[inaudible]",
    u"(inaudible)",
};

// \s must be Unicode white space (no-break space, ideographic space, ...), as engines
// emit it.
const QRegularExpression& squareTag()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[\s*[A-Za-z_ ]{1,40}\s*\])"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& roundTag()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\(\s*[A-Za-z_ ]{1,40}\s*\))"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& whiteSpaceRun()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\s{2,})"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

QString cleanTranscript(const QString& text)
{
    QString cleaned = text;
    for (const char16_t* tag : literalTags) {
        cleaned.remove(QString::fromUtf16(tag), Qt::CaseInsensitive);
    }
    cleaned.remove(squareTag());
    cleaned.remove(roundTag());
    cleaned.replace(whiteSpaceRun(), QStringLiteral(" "));
    return cleaned.trimmed();
}

}  // namespace quillorna
