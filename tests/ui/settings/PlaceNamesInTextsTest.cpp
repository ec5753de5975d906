// Texts that send the user somewhere in the windows ("Add one in Settings → Connections",
// "the AI & Language tab", "Dictation → Appearance") name a place that exists, in the
// window's own words. Walks every string literal of the program's sources.

#include "app/StatusMenuModel.h"
#include "ui/settings/SettingsTab.h"

#include "support/QtPrinters.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using quillorna::SettingsTab;

struct Literal {
    QString file;
    QString text;
};

// The string literals of one source file, adjacent ones joined as the compiler joins
// them; comments, character literals and raw strings are stepped over.
QStringList stringLiterals(const QString& source)
{
    QStringList literals;
    qsizetype lastEnd = -1;
    qsizetype at = 0;
    const qsizetype size = source.size();
    while (at < size) {
        const QChar c = source[at];
        if (source.mid(at, 2) == u"//") {
            at = source.indexOf(u'\n', at);
            at = at < 0 ? size : at;
        } else if (source.mid(at, 2) == u"/*") {
            at = source.indexOf(u"*/", at + 2);
            at = at < 0 ? size : at + 2;
        } else if (c == u'\'' && !(at > 0 && source[at - 1].isDigit() && at + 1 < size && source[at + 1].isDigit())) {
            ++at;
            while (at < size && source[at] != u'\'') {
                at += source[at] == u'\\' ? 2 : 1;
            }
            ++at;
        } else if (c == u'R' && source.mid(at + 1, 1) == u"\"") {
            const qsizetype open = source.indexOf(u'(', at);
            const QString close = u')' + source.mid(at + 2, open - at - 2) + u'"';
            const qsizetype end = source.indexOf(close, open);
            at = end < 0 ? size : end + close.size();
        } else if (c == u'"') {
            const qsizetype start = at;
            QString text;
            ++at;
            while (at < size && source[at] != u'"') {
                if (source[at] == u'\\' && source.mid(at + 1, 1) == u"u") {
                    text += QChar(char16_t(source.mid(at + 2, 4).toUShort(nullptr, 16)));
                    at += 6;
                } else if (source[at] == u'\\') {
                    text += source.mid(at, 2);
                    at += 2;
                } else {
                    text += source[at++];
                }
            }
            const bool joined = lastEnd >= 0 && source.mid(lastEnd, start - lastEnd).trimmed().isEmpty();
            if (joined && !literals.isEmpty()) {
                literals.last() += text;
            } else {
                literals << text;
            }
            lastEnd = ++at;
        } else {
            ++at;
        }
    }
    return literals;
}

std::vector<Literal> programLiterals()
{
    std::vector<Literal> all;
    QDirIterator files(QStringLiteral(QUILLORNA_DATA_DIR "/../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString source = QString::fromUtf8(file.readAll());
        for (const QString& text : stringLiterals(source)) {
            all.push_back({path.section(u'/', -2), text});
        }
    }
    return all;
}

bool isTab(const QString& name)
{
    return quillorna::fromRawValue<SettingsTab>(name).has_value();
}

TEST(PlaceNamesInTextsTest, TheLiteralReaderJoinsAdjacentLiteralsAndSkipsComments)
{
    const QString source
        = QStringLiteral("// \"in the Engine tab\"\n"
                         "auto a = QStringLiteral(\"Add one in \"\n    \"Settings \\u2192 Connections.\");\n"
                         "char q = '\"'; auto b = \"x\";\n");
    EXPECT_EQ(stringLiterals(source),
        (QStringList {QStringLiteral("Add one in Settings → Connections."), QStringLiteral("x")}));
}

TEST(PlaceNamesInTextsTest, EveryTextThatNamesAPlaceNamesOneThatExists)
{
    // "Settings → X", "X → Y" with X a tab and Y a section title the program shows, "the X tab"
    // and "the X page".
    const QRegularExpression settingsPath(QStringLiteral("Settings (?:→|->) ([A-Z][\\w&]*(?: (?:&|[A-Z]\\w*))*)"));
    const QRegularExpression pagePath(
        QStringLiteral("\\b([A-Z][\\w&]*(?: (?:&|[A-Z]\\w*))*) → ([A-Z]\\w*(?: [A-Z]\\w*)*)"));
    const QRegularExpression namedTab(QStringLiteral("\\b([A-Z][\\w&]*(?: (?:&|[A-Z]\\w*))*) (?:tab|page)\\b"));

    const std::vector<Literal> literals = programLiterals();
    ASSERT_GT(literals.size(), 1000u) << "the sources were not found";
    QSet<QString> shownTexts;
    for (const Literal& literal : literals) {
        shownTexts.insert(literal.text);
    }

    int placesChecked = 0;
    for (const Literal& literal : literals) {
        // Log lines name no place in the windows.
        if (literal.text.startsWith(u'[')) {
            continue;
        }
        for (const QRegularExpression* pattern : {&settingsPath, &namedTab}) {
            for (const auto& match : pattern->globalMatch(literal.text)) {
                ++placesChecked;
                EXPECT_TRUE(isTab(match.captured(1)))
                    << literal.file.toStdString() << ": \"" << literal.text.toStdString() << "\" names \""
                    << match.captured(1).toStdString() << "\"";
            }
        }
        for (const auto& match : pagePath.globalMatch(literal.text)) {
            if (match.captured(1) == u"Settings" || !isTab(match.captured(1))) {
                continue;
            }
            ++placesChecked;
            EXPECT_TRUE(shownTexts.contains(match.captured(2)) || isTab(match.captured(2)))
                << literal.file.toStdString() << ": \"" << literal.text.toStdString() << "\" names \""
                << match.captured(2).toStdString() << "\" on the " << match.captured(1).toStdString() << " page";
        }
    }
    EXPECT_GT(placesChecked, 5);
}

// A text that asks the user to choose or add something elsewhere says where, or the user is
// left to search the windows for it.
TEST(PlaceNamesInTextsTest, EveryTextThatSendsTheUserElsewhereSaysWhere)
{
    const QRegularExpression sends(QStringLiteral("\\b(?:Choose another|Add one)\\b[^.]*\\."));
    // A place in the windows, or the control at hand ("with Change").
    const QRegularExpression place(QStringLiteral("Settings (?:→|->) [A-Z]|\\b(?:tab|page)\\b|\\bwith [A-Z]"));
    int sendsChecked = 0;
    for (const Literal& literal : programLiterals()) {
        for (const auto& match : sends.globalMatch(literal.text)) {
            ++sendsChecked;
            EXPECT_TRUE(place.match(match.captured(0)).hasMatch())
                << literal.file.toStdString() << ": \"" << literal.text.toStdString() << "\" says no place";
        }
    }
    EXPECT_GT(sendsChecked, 2);
}

TEST(PlaceNamesInTextsTest, TheTrayNamesTheDictationTabForTheShortcut)
{
    EXPECT_TRUE(quillorna::noShortcutStatus.endsWith(QStringLiteral("Settings → Dictation")));
    EXPECT_TRUE(isTab(QStringLiteral("Dictation")));
}

}  // namespace
