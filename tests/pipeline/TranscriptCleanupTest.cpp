/*
 * Runs the transcript cleanup over a table of inputs and expected outputs. Bracketed tags for
 * sounds are removed, either because they are on a list of literal tags or because they fit a
 * pattern of letters and white space, and the gaps they leave are then folded and trimmed. Each
 * case stands alone, as the function takes a string and returns one.
 */
#include "pipeline/TranscriptCleanup.h"

#include <gtest/gtest.h>

namespace {

struct CleanupCase {
    const char* rule;
    QString input;
    QString expected;
};

void PrintTo(const CleanupCase& c, std::ostream* out)
{
    *out << c.rule;
}

class TranscriptCleanup : public ::testing::TestWithParam<CleanupCase>
{
};

TEST_P(TranscriptCleanup, RemovesNonSpeechTagsAndFoldsWhiteSpace)
{
    const CleanupCase& c = GetParam();
    EXPECT_EQ(quillorna::cleanTranscript(c.input), c.expected) << c.rule;
}

// The pattern's upper limit lies between these two lengths: with forty letters the tag goes and "x
// y" is left, with forty-one the whole bracket stays.
const QString fortyLetters(40, u'a');
const QString fortyOneLetters(41, u'a');

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptCleanup,
    ::testing::Values(CleanupCase {"a lone tag leaves nothing", "[BLANK_AUDIO]", ""},
        CleanupCase {"spaces left by a removed tag fold into one", "hello [Music] world", "hello world"},
        CleanupCase {"literal tags match without regard to case", "hello [MUSIC playing] world", "hello world"},
        CleanupCase {"punctuated literal tags are removed", "yes (Applause.) thanks", "yes thanks"},
        CleanupCase {"punctuated literal tags match without regard to case, which no pattern does",
            "yes (APPLAUSE.) thanks", "yes thanks"},
        CleanupCase {"bracketed words are removed by the pattern", "meet at (half past nine) today", "meet at today"},
        CleanupCase {"digits inside brackets keep the pair", "room [42] is free", "room [42] is free"},
        CleanupCase {"letters outside A to Z keep the pair", "ask (José) now", "ask (José) now"},
        CleanupCase {"white space inside square brackets is allowed", "a [ word ] b", "a b"},
        CleanupCase {"forty letters are removed", "x [" + fortyLetters + "] y", "x y"},
        CleanupCase {"forty-one letters are kept", "x [" + fortyOneLetters + "] y", "x [" + fortyOneLetters + "] y"},
        CleanupCase {
            "an empty line between two lines becomes one space", "first line\n\nsecond line", "first line second line"},
        CleanupCase {"a single line break stays", "first line\nsecond line", "first line\nsecond line"},
        CleanupCase {"the ends are trimmed", "  \n hello \n ", "hello"},
        CleanupCase {
            "unicode white space counts as white space", QStringLiteral("one\u00a0\u3000two\u2003"), "one two"},
        CleanupCase {
            "unicode white space inside brackets is allowed", QStringLiteral("a [\u00a0noise\u00a0] b"), "a b"},
        CleanupCase {"tags that only differ in case are removed", "[Blank_Audio] hi (SILENCE)", "hi"}));

}  // namespace
