/*
 * Puts a card with a wrapping label and a short label below it into a narrow page column, and
 * checks that the wrapped text gets its full height without overlap.
 */
#include "ui/settings/SettingsCard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A page column of cards, as the settings pages stack them.
TEST(SettingsCardHeightTest, WrappingContentGetsTheHeightItNeedsAtTheCardsWidth)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* text = new QLabel(QString("A sentence long enough to wrap. ").repeated(12));
    text->setWordWrap(true);
    auto* below = new QLabel("below");
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(text);
    contentColumn->addWidget(below);
    auto* card = new quillorna::SettingsCard(content);
    column->addWidget(card);
    // The stretch takes the spare part of the 900 px height; without it the card could grow past
    // the upper bound checked below.
    column->addStretch(1);
    page.resize(300, 900);
    page.show();
    QCoreApplication::processEvents();

    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(below->geometry().top(), text->geometry().bottom());
    EXPECT_LE(card->height(), card->heightForWidth(card->width()) + 1);
    EXPECT_EQ(content->geometry().top(), 16);
}

}  // namespace
