/*
 * Renders the small shared widgets of the settings pages into images or lays them out in a test
 * window, then checks pixels and geometry. Badge tests draw onto a transparent image so that the
 * faint capsule can be told from solid text by its alpha, and symbol tests scan a pixmap for stray
 * colours. Header and card tests need a shown window and processed events, because positions are
 * only settled once the layout has run.
 */
#include "ui/settings/SectionHeader.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/StatusBadge.h"
#include "ui/settings/Symbols.h"

#include "settings/Palette.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using quillorna::Palette;
using quillorna::StatusBadge;

// Every pixel that is painted at all carries the given colour (antialiased edges only
// differ in coverage); true for an image with at least one such pixel.
bool paintedOnlyIn(const QImage& image, const QColor& color)
{
    // Counting the solid pixels keeps a blank image from passing: with none painted the result is
    // false.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Fainter pixels are skipped, as colour channels lose precision when stored multiplied
            // by a low alpha.
            if (pixel.alpha() < 200) {
                continue;
            }
            ++painted;
            // A channel may be off by 2 to allow for rounding.
            if (qAbs(pixel.red() - color.red()) > 2 || qAbs(pixel.green() - color.green()) > 2
                || qAbs(pixel.blue() - color.blue()) > 2) {
                return false;
            }
        }
    }
    return painted > 0;
}

TEST(StatusBadgeTest, EachStatusDrawsDotTextAndCapsuleInItsColour)
{
    const std::vector<std::pair<StatusBadge::Status, QColor>> cases {
        {StatusBadge::Status::configured, Palette::statusSuccess()},
        {StatusBadge::Status::unknown, Palette::statusWarning()},
        {StatusBadge::Status::error, Palette::statusDanger()},
        {StatusBadge::Status::missing, Palette::statusNeutral()},
    };
    for (const auto& [status, color] : cases) {
        StatusBadge badge(status, QStringLiteral("Key works"));
        // No layout manages the badge, so it has to be given its size by hand before it is drawn.
        badge.resize(badge.sizeHint());
        QImage image(badge.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background. With the background painted, the
        // image would be opaque and the capsule's alpha could not be measured.
        badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        EXPECT_EQ(StatusBadge::color(status), color);
        // The dot, 8 px from the leading edge and centred vertically.
        EXPECT_EQ(image.pixelColor(8 + 4, image.height() / 2).rgb(), color.rgb());
        // The capsule: the colour at 12 % behind everything else.
        const QColor capsule = image.pixelColor(image.width() / 2, 1);
        // 12 % of 255 is about 31, and the tolerance allows roughly 5 steps either way. The sample
        // lies one pixel below the top edge, above the dot and the text.
        EXPECT_NEAR(capsule.alphaF(), 0.12, 0.02);
        EXPECT_EQ(badge.accessibleName(), QStringLiteral("Key works"));
    }
}

TEST(StatusBadgeTest, AnEmptyLabelLeavesOnlyThePaddedDot)
{
    StatusBadge empty(StatusBadge::Status::error, QString());
    StatusBadge labelled(StatusBadge::Status::error, QStringLiteral("DeepL returned HTTP 403"));

    // 8 px of padding, the 8 px dot and 8 px of padding make 24 px, with no gap reserved for a
    // text that is not there.
    EXPECT_EQ(empty.sizeHint().width(), 8 + 8 + 8);
    EXPECT_GT(labelled.sizeHint().width(), empty.sizeHint().width() + 6);
    // The height does not depend on having a label, so badges with and without text line up in a
    // row.
    EXPECT_EQ(empty.sizeHint().height(), labelled.sizeHint().height());

    // Changing the label must also change what a screen reader is told.
    labelled.setLabel(QStringLiteral("Ready"));
    EXPECT_EQ(labelled.accessibleName(), QStringLiteral("Ready"));
}

// A badge given its size hint draws its whole label: the same pixels as a wider badge up
// to where the narrower one's rounded end begins, so nothing was elided.
TEST(StatusBadgeTest, AtItsSizeHintTheWholeLabelIsDrawn)
{
    // Both badges go through the same drawing steps, so a difference in pixels can only come from
    // their widths.
    const auto draw = [](StatusBadge& badge) {
        QImage image(badge.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const QString& label : {QStringLiteral("DeepL"), QStringLiteral("None (delivered as spoken)"),
             QStringLiteral("Key works"), QStringLiteral("Deepgram returned HTTP 401")}) {
        StatusBadge fitted(StatusBadge::Status::configured, label);
        fitted.resize(fitted.sizeHint());
        StatusBadge roomy(StatusBadge::Status::configured, label);
        // Only the width grows. An equal height keeps the text at the same vertical position in
        // both images.
        roomy.resize(fitted.sizeHint() + QSize(40, 0));
        const QImage narrow = draw(fitted);
        const QImage wide = draw(roomy);
        // The rounded end is half the height wide. A badge 100 px wide and 20 px high would be
        // compared over columns 0 to 89, since past that the narrow one curves while the wide one
        // runs straight on.
        const int roundedEnd = narrow.width() - narrow.height() / 2;
        int differing = 0;
        for (int y = 0; y < narrow.height(); ++y) {
            for (int x = 0; x < roundedEnd; ++x) {
                // The comparison yields 0 or 1, so the sum is the number of differing pixels.
                differing += narrow.pixel(x, y) != wide.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << qPrintable(label);
    }
}

// Narrower than its text, a badge takes more lines rather than cutting the text: the last
// word is drawn on a line of its own below the first.
TEST(StatusBadgeTest, ANarrowBadgeWrapsItsWholeLabel)
{
    StatusBadge badge(StatusBadge::Status::error, QStringLiteral("Deepgram returned HTTP 401"));
    const QSize whole = badge.sizeHint();
    // Layouts ask for heightForWidth() only when this is true; otherwise a squeezed badge would
    // keep its one-line height.
    ASSERT_TRUE(badge.hasHeightForWidth());
    const int narrow = badge.minimumSizeHint().width();
    // The width tried must really be too small for one line, or no wrapping would be tested.
    ASSERT_LT(narrow, whole.width());
    const int height = badge.heightForWidth(narrow);
    // A further line adds text height but not the padding again, so the badge need not double.
    // From a one-line height of 20 px, at least 30 px is asked for.
    EXPECT_GE(height, whole.height() * 3 / 2);
    badge.resize(narrow, height);

    QImage image(badge.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Text pixels (the full badge colour, not its faint capsule) below the first line.
    const QColor ink = StatusBadge::color(StatusBadge::Status::error);
    int inkBelow = 0;
    for (int y = whole.height(); y < image.height(); ++y) {
        // Columns start at 24, past the padding and the dot, so the dot cannot be counted as text.
        for (int x = 24; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // An alpha above 128 shuts out the capsule, which is only about 31, and the wide
            // colour tolerance lets smoothed letter edges count.
            inkBelow
                += pixel.alpha() > 128 && qAbs(pixel.red() - ink.red()) < 40 && qAbs(pixel.green() - ink.green()) < 40;
        }
    }
    EXPECT_GT(inkBelow, 10);
}

TEST(SectionHeaderTest, ALongSubtitleWrapsUnderASingleLineTitle)
{
    const QString subtitle = QStringLiteral(
        "LLMs that clean and translate transcripts. The OpenAI key is shared with the Speech Engines section.");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* header = new quillorna::SectionHeader(QStringLiteral("AI Post-Processing"), subtitle, nullptr, &window);
    layout->addWidget(header);
    // The stretch takes the unused height of the 400 px window, so the header is not padded out
    // with it.
    layout->addStretch(1);
    window.resize(300, 400);
    window.show();
    QCoreApplication::processEvents();

    const QFontMetrics subtitleMetrics(header->subtitleLabel()->font());
    // At least two line spacings mean the subtitle has wrapped; the title must stay at its own
    // hint, so it neither wraps nor takes spare height.
    EXPECT_GE(header->subtitleLabel()->height(), 2 * subtitleMetrics.lineSpacing());
    EXPECT_LE(header->subtitleLabel()->width(), 300);
    EXPECT_EQ(header->titleLabel()->height(), header->titleLabel()->sizeHint().height());
    EXPECT_LT(header->titleLabel()->y(), header->subtitleLabel()->y());
    // Title and subtitle keep to the leading edge, also with nothing at the trailing end.
    EXPECT_EQ(header->titleLabel()->x(), header->subtitleLabel()->x());
    EXPECT_LE(header->titleLabel()->x(), 1);
}

TEST(SectionHeaderTest, WithoutASubtitleThereIsOneLineAndTheTrailingViewSitsAtTheEnd)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The label is made without a parent; the header has to adopt it, as checked below.
    auto* trailing = new QLabel(QStringLiteral("Active"));
    auto* header = new quillorna::SectionHeader(QStringLiteral("Speech Engines"), std::nullopt, trailing, &window);
    layout->addWidget(header);
    window.resize(400, 100);
    window.show();
    QCoreApplication::processEvents();

    // With no subtitle there is no label at all, not an empty one that would still take up a line.
    // The two labels found are the title and the trailing view.
    EXPECT_EQ(header->subtitleLabel(), nullptr);
    EXPECT_EQ(header->findChildren<QLabel*>().size(), 2);
    EXPECT_EQ(trailing->parentWidget(), header);
    EXPECT_GE(trailing->x(), header->titleLabel()->x() + header->titleLabel()->sizeHint().width() + 12);
    // QRect::right() is the last column inside the rectangle, hence the width minus 1 for a view
    // that touches the edge.
    EXPECT_EQ(trailing->geometry().right(), header->width() - 1);
}

TEST(SettingsCardTest, ContentFillsTheWidthInsideA16PixelMargin)
{
    auto* content = new QLabel(QStringLiteral("content"));
    quillorna::SettingsCard card(content);
    card.resize(400, 100);
    card.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(content->geometry().left(), 16);
    EXPECT_EQ(content->geometry().top(), 16);
    // The margin comes off both sides: 400 - 2 * 16 leaves 368 px.
    EXPECT_EQ(content->width(), 400 - 32);
}

TEST(SymbolsTest, CheckCrossAndWarningHaveDrawnFormsInTheTint)
{
    const QColor tint = Palette::statusDanger();
    for (const QString& name : {QStringLiteral("checkmark.circle.fill"), QStringLiteral("xmark.circle"),
             QStringLiteral("exclamationmark.triangle.fill")}) {
        const QPixmap drawn = quillorna::drawnSymbolPixmap(name, 24, tint);
        ASSERT_FALSE(drawn.isNull()) << name.toStdString();
        EXPECT_EQ(drawn.size(), QSize(24, 24));
        EXPECT_TRUE(paintedOnlyIn(drawn.toImage(), tint)) << name.toStdString();
    }
    // "brain" has no drawn form and gives a null pixmap here, although symbolPixmap() does draw it
    // in the next test.
    EXPECT_TRUE(quillorna::drawnSymbolPixmap(u"brain", 24, tint).isNull());
}

TEST(SymbolsTest, KnownNamesDrawInOneColourAndUnknownOnesDrawNothing)
{
    const QColor tint = Palette::accentPurple();
    for (const QString& name : {QStringLiteral("checkmark.circle.fill"), QStringLiteral("link"),
             QStringLiteral("waveform"), QStringLiteral("brain")}) {
        const QPixmap pixmap = quillorna::symbolPixmap(name, 16, tint);
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        EXPECT_TRUE(paintedOnlyIn(pixmap.toImage(), tint)) << name.toStdString();
    }
    // Unknown and empty names give a null pixmap and not a blank one, so a caller can detect them
    // with isNull().
    EXPECT_TRUE(quillorna::symbolPixmap(u"no.such.symbol", 16, tint).isNull());
    EXPECT_TRUE(quillorna::symbolPixmap(u"", 16, tint).isNull());
}

}  // namespace
