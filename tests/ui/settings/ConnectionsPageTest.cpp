/*
 * Drives the Connections page as a user would: keys are planted or saved, row buttons are clicked,
 * and labels, buttons and badges are read back. The rows are numbered across the cards from top to
 * bottom, and rows 0 and 3 stand for the same OpenAI key, so a change made through one has to
 * appear in the other. Saving, removing and testing finish in the background; a test therefore
 * waits for that work, and sometimes for the model as well, before it looks at the page.
 */
#include "platform/BackgroundWork.h"
#include "support/EventLoopWait.h"
#include "ui/KeyRegistryFixture.h"
#include "ui/UiFixture.h"

#include "support/TaskOutcome.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/SectionHeader.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/StatusBadge.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using quillorna::APIKeyRow;
using quillorna::ConnectionsSettingsView;
using quillorna::SettingsCard;
using Entry = quillorna::KeychainProvider::Entry;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ConnectionsPageTest : public ui_test::KeyRegistryFixture
{
};

// The card's rows and the dividers between them, in layout order.
std::pair<QStringList, int> rowsAndDividers(SettingsCard* card)
{
    QStringList rows;
    int dividers = 0;
    bool previousWasRow = false;
    for (int i = 0; i < card->contentLayout()->count(); ++i) {
        // This is null for a spacer or a nested layout; the casts below then fail and the item is
        // skipped.
        QWidget* widget = card->contentLayout()->itemAt(i)->widget();
        // Rows are recognised first. What remains counts as a divider if it is a plain QFrame;
        // labels have to be ruled out by name because QLabel derives from QFrame.
        if (auto* row = qobject_cast<APIKeyRow*>(widget)) {
            rows.append(row->model().provider().rawValue());
            previousWasRow = true;
        } else if (qobject_cast<QFrame*>(widget) && !qobject_cast<QLabel*>(widget)
            && !qobject_cast<quillorna::SectionHeader*>(widget)) {
            // Fails for a divider at the top of the card and for two in a row, which a bare count
            // would miss.
            EXPECT_TRUE(previousWasRow) << "a divider only follows a row";
            ++dividers;
            previousWasRow = false;
        }
    }
    return {rows, dividers};
}

TEST_F(ConnectionsPageTest, ThreeCardsListTheEntriesInOrderWithDividersBetweenRows)
{
    ConnectionsSettingsView page(services);
    page.resize(580, 520);
    page.show();

    const QList<SettingsCard*> cards = page.widget()->findChildren<SettingsCard*>();
    // The loop below indexes three cards, so a different number has to end the test here.
    ASSERT_EQ(cards.size(), 3);
    const std::vector<std::tuple<QString, QString, QStringList>> expected {
        {"Speech Engines", "Cloud engines that transcribe your audio.", {"openAISpeech", "deepgram", "elevenLabs"}},
        {"AI Post-Processing",
            "LLMs that clean and translate transcripts. The OpenAI key is shared with the Speech Engines section.",
            {"openAIPostProcessing", "groq", "gemini", "openRouter", "ollama"}},
        {"Translation", QString::fromUtf8("Where translation runs when output language \u2260 spoken language."),
            {"deepL", "appleTranslate"}},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& [title, subtitle, entries] = expected[std::size_t(i)];
        auto* header = cards[i]->findChild<quillorna::SectionHeader*>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->titleLabel()->text(), title);
        EXPECT_EQ(header->subtitleLabel()->text(), subtitle);
        const auto [rows, dividers] = rowsAndDividers(cards[i]);
        EXPECT_EQ(rows, entries);
        // One divider fewer than rows: two for the three speech engines, four for the five
        // language models, one for the two translators.
        EXPECT_EQ(dividers, entries.size() - 1);
    }
    // Direct children only, which leaves out the labels inside the cards and keeps the page's own
    // title and subtitle.
    const QList<QLabel*> labels = page.widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Connections");
    EXPECT_EQ(labels[1]->text(), "Every API key and provider in one place.");
}

TEST_F(ConnectionsPageTest, APageBuiltAgainShowsAKeyRemovedByTheOtherOpenAIRow)
{
    plant(quillorna::apiKeys::languageModelAccount("openai"), "sk-proj-0123456789");
    auto page = std::make_unique<ConnectionsSettingsView>(services);
    page->show();
    settle();
    const QList<APIKeyRow*> rows = page->rows();
    // Three, five and two entries. Row 3 is therefore the first of the second card, the other
    // OpenAI row.
    ASSERT_EQ(rows.size(), 10);
    // The key shows as its first four characters and twelve dots. The dots do not give its length
    // away: fourteen characters are hidden here.
    EXPECT_EQ(rows[3]->statusLabel()->text(), "sk-p" + QString(12, QChar(0x2022)));

    ui_test::click(rows[0]->removeButton());
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // The new page is built before the assignment destroys the old one. The row pointers taken
    // above are dangling from then on, so the rows are asked for again.
    page = std::make_unique<ConnectionsSettingsView>(services);
    page->show();
    settle();

    EXPECT_EQ(page->rows()[3]->statusLabel()->text(), QString::fromUtf8("\u2014 not configured \u2014"));
    EXPECT_TRUE(page->rows()[3]->addButton()->isVisible());
}

// Both OpenAI rows show one key: what one of them saves, removes or tests shows in the
// other at once, without building the page again.
TEST_F(ConnectionsPageTest, BothOpenAIRowsFollowOneKey)
{
    ConnectionsSettingsView page(services);
    page.show();
    APIKeyRow* speech = page.rows()[0];
    APIKeyRow* postProcessing = page.rows()[3];
    ASSERT_EQ(postProcessing->model().provider().entry(), Entry::openAIPostProcessing);

    speech->model().addKey();
    speech->model().setEditorKey("sk-test-0123456789");
    speech->model().save();
    settle();
    EXPECT_EQ(postProcessing->statusLabel()->text(), "sk-t" + QString(12, QChar(0x2022)));
    // isVisibleTo asks whether the button would show if the page did, so the result does not
    // depend on the page's own window.
    EXPECT_TRUE(postProcessing->testButton()->isVisibleTo(&page));
    EXPECT_FALSE(postProcessing->addButton()->isVisibleTo(&page));

    ui_test::click(postProcessing->removeButton());
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(speech->statusLabel()->text(), QString::fromUtf8("\u2014 not configured \u2014"));
    EXPECT_FALSE(speech->testButton()->isVisibleTo(&page));
    EXPECT_TRUE(speech->addButton()->isVisibleTo(&page));

    // A test of one row is the test of the key: its outcome shows on both.
    plant(quillorna::apiKeys::languageModelAccount("openai"), "sk-test-0123456789");
    // The key was planted behind the model's back, so a refresh is needed to pick it up. Only the
    // speech row is refreshed, yet the other row's test button is used next.
    speech->model().refresh();
    ui_test::click(postProcessing->testButton());
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // The background work may be over before its result has reached the model, so the end of the
    // test is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speech->model().isTesting(); }, 10000));
    EXPECT_TRUE(speech->testBadge()->isVisibleTo(&page));
    // The labels are compared with each other, not with a fixed text: what matters is that both
    // rows tell the same outcome.
    EXPECT_EQ(speech->testBadge()->label(), postProcessing->testBadge()->label());
}

// A key saved through the language-model service elsewhere (the AI & Language page) shows
// on both OpenAI rows of the open page.
TEST_F(ConnectionsPageTest, AKeySavedElsewhereShowsOnTheOpenPage)
{
    ConnectionsSettingsView page(services);
    page.show();
    // The save goes through the service and touches no row, so the page can learn of it only by
    // following the service.
    ASSERT_TRUE(testing_support::awaited(
        languageModels.setAPIKey(QStringLiteral("sk-else-0123456789"), quillorna::LLMProvider::openAI))
                    .saved);
    for (const int row : {0, 3}) {
        EXPECT_EQ(page.rows()[row]->statusLabel()->text(), "sk-e" + QString(12, QChar(0x2022))) << row;
    }
}

// The page of the smallest window: 700 px less the sidebar.
TEST_F(ConnectionsPageTest, TheSmallestWindowScrollsDownAndCutsNothingAtTheSide)
{
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    // A refused key still ends in a badge, which puts the row's badge and buttons side by side in
    // the narrow page.
    server.serve("/v1/projects", testing_support::jsonResponse(401, "{}"));
    ConnectionsSettingsView page(services);
    page.resize(529, 500);
    page.show();
    APIKeyRow* deepgram = page.rows()[1];
    ui_test::click(deepgram->testButton());
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return deepgram->testBadge()->isVisible(); }, 10000));
    // Lets the layout take in the badge before positions are measured.
    QCoreApplication::processEvents();

    EXPECT_GT(page.verticalScrollBar()->maximum(), 0);
    EXPECT_LE(page.widget()->width(), page.viewport()->width());
    // The button's right edge is converted to viewport coordinates, since its own position is
    // relative to its parent; past the viewport's width it would be cut off.
    EXPECT_LE(deepgram->removeButton()->mapTo(page.viewport(), QPoint(deepgram->removeButton()->width(), 0)).x(),
        page.viewport()->width());
    // The Ollama row's answer from this machine comes in on its own and lays the page out again.
    QLabel* subtitle = page.widget()->findChildren<quillorna::SectionHeader*>()[1]->subtitleLabel();
    const int twoLines = 2 * QFontMetrics(subtitle->font()).lineSpacing();
    // The result of the wait is dropped on purpose: if the time runs out, the check below fails
    // and reports the actual height.
    static_cast<void>(QTest::qWaitFor([&] { return subtitle->height() >= twoLines; }, 3000));
    EXPECT_GE(subtitle->height(), twoLines);
}

}  // namespace
