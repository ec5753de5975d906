/*
 * Checks how a vocabulary card's edits reach the settings, with no widgets involved. One half is a
 * table that turns typed comma-separated text into a list of aliases and joins that list back into
 * text. The other half drives a card built on the fixture's settings, then reads the result back
 * twice: from the live glossary and from the JSON stored under "glossary". Several tests also
 * count assignments, since an edit should cost one write and an edit to a deleted entry none.
 */
#include "AISettingsFixture.h"

#include "support/QtPrinters.h"
#include "ui/ai-profiles/VocabularyCardModel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace testing_support;
using quillorna::GlossaryEntry;
using quillorna::VocabularyCardModel;

struct AliasCase {
    const char* rule;
    QString typed;
    QStringList stored;
    QString shown;
};

// googletest finds this overload through the argument's namespace, so a failing case is reported
// by its rule.
void PrintTo(const AliasCase& c, std::ostream* out)
{
    *out << c.rule;
}

class AliasParsing : public ::testing::TestWithParam<AliasCase>
{
};

TEST_P(AliasParsing, KeepsTheTrimmedNonBlankPiecesInOrder)
{
    // The text shown is built from the parsed list, not from what was typed, so it comes out
    // tidied. In the second case the input splits into five pieces, of which only "cloud code" and
    // "clod\tcode" are not blank; the inner tab survives because only the ends are trimmed.
    const AliasCase& c = GetParam();
    const QStringList parsed = VocabularyCardModel::parsedAliases(c.typed);
    EXPECT_EQ(parsed, c.stored);
    EXPECT_EQ(VocabularyCardModel::aliasesText(parsed), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, AliasParsing,
    ::testing::Values(
        AliasCase {"two words", "cloud code, clod code", {"cloud code", "clod code"}, "cloud code, clod code"},
        AliasCase {"blanks, a blank piece, adjacent commas", "  cloud code ,   ,, clod\tcode\n,",
            {"cloud code", "clod\tcode"}, "cloud code, clod\tcode"},
        AliasCase {"commas and blanks only", " , ,, ", {}, ""}, AliasCase {"empty", "", {}, ""},
        AliasCase {"unicode blanks trimmed", QString::fromUtf8("\u00a0Kubernetes\u2003"), {"Kubernetes"}, "Kubernetes"},
        AliasCase {"case and repeats kept", "Cloud, cloud, Cloud", {"Cloud", "cloud", "Cloud"}, "Cloud, cloud, Cloud"},
        AliasCase {"a comma being typed", "cloud code,", {"cloud code"}, "cloud code"}));

// The vocabulary card's edits over the settings of the page fixture.
class VocabularyCard : public AISettingsFixture
{
protected:
    // What the settings wrote under "glossary", as JSON.
    QJsonArray persisted() const { return QJsonDocument::fromJson(defaults.data("glossary").value_or("")).array(); }

    QList<GlossaryEntry> glossary() const { return settings.glossary(); }

    // How many times the vocabulary was assigned while `edit` ran.
    int writesDuring(const std::function<void()>& edit)
    {
        int calls = 0;
        // The callback counts into a local by reference, and the handle stays in scope until the
        // edit has run. One assignment makes two calls, so the result is 1.
        const auto subscription = settings.observeGlossary([&calls](const QList<GlossaryEntry>&) { ++calls; });
        edit();
        // The first call hands the current list.
        return calls - 1;
    }

    VocabularyCardModel card {settings};
};

TEST_F(VocabularyCard, AddTwiceGivesTwoEmptyEntriesWithTheirOwnIdsPersistedAtOnce)
{
    EXPECT_EQ(writesDuring([&] { card.addEntry(); }), 1);
    ASSERT_EQ(persisted().size(), 1);
    card.addEntry();

    // Fatal on a wrong size, because the lines below index into the list.
    ASSERT_EQ(glossary().size(), 2);
    EXPECT_NE(glossary()[0].id, glossary()[1].id);
    for (const GlossaryEntry& entry : glossary()) {
        EXPECT_EQ(entry.canonical, "");
        EXPECT_TRUE(entry.aliases.isEmpty());
    }
    EXPECT_EQ(persisted().size(), 2);

    // Both entries are blank, so only the id tells them apart: a deletion matching on content
    // would take both.
    card.deleteEntry(glossary()[0].id);
    ASSERT_EQ(glossary().size(), 1);
}

TEST_F(VocabularyCard, DeletingTheMiddleEntryKeepsTheOrderOfTheOthers)
{
    for (int i = 0; i < 3; ++i) {
        card.addEntry();
    }
    // A copy taken while the terms are still blank; it serves only for its ids, which must stay
    // valid through the edits below.
    const QList<GlossaryEntry> before = glossary();
    for (int i = 0; i < 3; ++i) {
        card.setCanonical(before[i].id, QString("term %1").arg(i));
    }

    EXPECT_EQ(writesDuring([&] { card.deleteEntry(before[1].id); }), 1);

    ASSERT_EQ(glossary().size(), 2);
    EXPECT_EQ(glossary()[0].canonical, "term 0");
    EXPECT_EQ(glossary()[1].canonical, "term 2");
    EXPECT_EQ(persisted().size(), 2);
}

TEST_F(VocabularyCard, EachKeystrokeIsOneWriteOfTheEntryFoundByItsId)
{
    card.addEntry();
    card.addEntry();
    const QUuid second = glossary()[1].id;

    // Blanks at both ends show that a term is stored as typed, unlike an alias. The text has 13
    // characters, so the loop stores 13 growing prefixes and expects 13 writes.
    const QString typed = " Claude Code ";
    int writes = 0;
    for (int length = 1; length <= typed.size(); ++length) {
        writes += writesDuring([&] { card.setCanonical(second, typed.left(length)); });
    }

    EXPECT_EQ(writes, typed.size());
    EXPECT_EQ(glossary()[1].canonical, " Claude Code ");
    EXPECT_EQ(glossary()[0].canonical, "");
    EXPECT_EQ(persisted()[1].toObject().value("canonical").toString(), " Claude Code ");
}

TEST_F(VocabularyCard, VariantsAreStoredParsed)
{
    card.addEntry();
    const QUuid id = glossary()[0].id;

    // Four pieces, two of them blank, still make a single write of the two that remain.
    EXPECT_EQ(writesDuring([&] { card.setAliases(id, " cloud code,, clod code , "); }), 1);

    EXPECT_EQ(glossary()[0].aliases, (QStringList {"cloud code", "clod code"}));
    EXPECT_EQ(persisted()[0].toObject().value("aliases").toArray(), (QJsonArray {"cloud code", "clod code"}));
}

TEST_F(VocabularyCard, ARowWhoseEntryWasDeletedDoesNotBringItBack)
{
    card.addEntry();
    const QUuid id = glossary()[0].id;
    card.deleteEntry(id);

    // Counting writes catches what the final check cannot: assigning an unchanged empty list would
    // also leave the glossary empty.
    EXPECT_EQ(writesDuring([&] {
        card.setCanonical(id, "late keystroke");
        card.setAliases(id, "late");
    }),
        0);
    EXPECT_TRUE(glossary().isEmpty());
}

}  // namespace
