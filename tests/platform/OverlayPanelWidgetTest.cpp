/*
 * Checks the overlay card by giving a widget its content and then reading back its geometry, its
 * drawn texts, its pixels and its accessible texts. Most tests never show the widget: grabbing it
 * paints it into an image, and mouse events are sent to it directly. The animation test does show
 * it, because the waveform moves on a visible widget, and it watches the paint events over a
 * stretch of real time. The later tests follow long texts, which must wrap whole when they are
 * errors and be cut off when they are a flood.
 */
#include "platform/linux/OverlayPanelWidget.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::OverlayContent;
using platform::OverlayPanelWidget;

// The common starting point: a moving icon, a one-line header, no transcript or profile, and a
// stop button, which the content shows unless showsStop is turned off. Tests change the fields
// they are about and hand the content over again.
OverlayContent listeningCard()
{
    OverlayContent content;
    content.icon = OverlayContent::Icon::waveform;
    content.headerText = QStringLiteral("Listening...");
    content.headerColor = Qt::white;
    content.borderColor = QColor(124, 77, 255, 100);
    content.shadowColor = QColor(124, 77, 255, 50);
    content.background = QColor(0x16, 0x12, 0x22);
    content.foreground = Qt::white;
    content.accent = QColor(124, 77, 255);
    return content;
}

TEST(OverlayPanelWidgetTest, CardIsCentredInTheTransparentPanelAndGrowsWithItsTranscript)
{
    OverlayPanelWidget widget;
    OverlayContent content = listeningCard();
    widget.setContent(content);
    const QRectF compact = widget.cardRect();
    EXPECT_GE(compact.width(), 260);
    EXPECT_NEAR(compact.center().x(), OverlayPanelWidget::panelWidth / 2.0, 0.5);

    // Two hundred letters without a space leave no word boundary to wrap at, yet the card must
    // stop at 480 wide and grow in height instead.
    content.transcript = QString(200, u'w');
    widget.setContent(content);
    EXPECT_EQ(widget.cardRect().width(), 480);
    EXPECT_LE(widget.cardRect().height(), OverlayPanelWidget::panelHeight);
    EXPECT_GT(widget.cardRect().height(), compact.height());

    // Only the card is painted; the panel around it stays transparent.
    const QImage image = widget.grab().toImage();
    const QPointF inside = widget.cardRect().center();
    EXPECT_GT(qAlpha(image.pixel(inside.toPoint())), 200);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST(OverlayPanelWidgetTest, StopButtonCallsBackOnClick)
{
    OverlayPanelWidget widget;
    widget.setContent(listeningCard());
    int stops = 0;
    widget.onStop = [&] { ++stops; };
    // The button's place follows from the content, so it is asked for after setContent.
    const QPointF button = widget.stopButtonRect().center();

    QMouseEvent press(
        QEvent::MouseButtonPress, button, widget.mapToGlobal(button), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // On a release the left button is the one that changed, but it no longer counts among the
    // buttons held, hence NoButton.
    QMouseEvent release(
        QEvent::MouseButtonRelease, button, widget.mapToGlobal(button), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);

    EXPECT_EQ(stops, 1);
}

// An outcome's card has nothing left to stop: no button is drawn where it stood, and a
// click there stops nothing.
TEST(OverlayPanelWidgetTest, ACardWithoutAStopButtonDrawsNoneAndStopsNothing)
{
    OverlayPanelWidget widget;
    widget.setContent(listeningCard());
    // Taken while the button still exists, since the rectangle is empty once the content has no
    // stop button.
    const QPointF place = widget.stopButtonRect().center();
    const QRectF cardWithStop = widget.cardRect();
    const QImage withStop = widget.grab().toImage();
    OverlayContent outcome = listeningCard();
    outcome.showsStop = false;
    widget.setContent(outcome);
    int stops = 0;
    widget.onStop = [&] { ++stops; };

    EXPECT_TRUE(widget.stopButtonRect().isEmpty());
    EXPECT_EQ(widget.cardRect(), cardWithStop) << "the texts keep their place";
    const QImage without = widget.grab().toImage();
    // The grabbed image is measured in device pixels and the rectangle in widget units; at a ratio
    // of 2 the point (100, 20) is pixel (200, 40).
    const QPoint centre = (place * withStop.devicePixelRatio()).toPoint();
    EXPECT_NE(withStop.pixel(centre), without.pixel(centre)) << "the stop square is gone";
    // The pixel 20 to the left is plain card, so equal colours mean that nothing is left on the
    // old place of the button.
    EXPECT_EQ(without.pixel(centre), without.pixel(centre + QPoint(-20, 0))) << "only the card is left there";
    QMouseEvent press(
        QEvent::MouseButtonPress, place, widget.mapToGlobal(place), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, place, widget.mapToGlobal(place), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
    EXPECT_EQ(stops, 0);
}

TEST(OverlayPanelWidgetTest, SitsAtTheTopCentreOfTheMainScreenAndNeverTakesFocus)
{
    OverlayPanelWidget widget;
    widget.placeOnMainScreen();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // 240 is half the width of the panel. On a screen with 1920 usable pixels starting at 0, the
    // left edge lands at 960 - 240 = 720, and the top 20 pixels below the usable area's edge.
    EXPECT_EQ(widget.pos(), QPoint(screen.left() + screen.width() / 2 - 240, screen.top() + 20));
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget.testAttribute(Qt::WA_ShowWithoutActivating));
}

// Records the paint events a widget gets.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The event lives just for the duration of the call, so its rectangle is copied. The
            // cast holds because the type was checked first.
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        }
        // False lets the event go on to the widget; true would swallow it, and nothing would be
        // painted.
        return false;
    }
    QList<QRect> rects;
};

TEST(OverlayPanelWidgetTest, TheWaveformRedrawsOnlyItsIconAtThirtyFramesASecondAndNothingWhileHidden)
{
    OverlayPanelWidget widget;
    widget.setContent(listeningCard());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(widget.isAnimating());
    // Lets the paints of the first showing pass, which cover the whole panel, before the recorder
    // starts to listen.
    QTest::qWait(100);
    PaintRecorder paints(widget);
    // The baseline for the checks below: drawing the card's shape is counted apart from painting
    // the widget.
    const int cardDrawings = widget.cardDrawings();
    ASSERT_GE(cardDrawings, 1);

    constexpr int watchedMilliseconds = 500;
    QTest::qWait(watchedMilliseconds);

    ASSERT_FALSE(paints.rects.isEmpty()) << "the waveform moves";
    // The extra one allows for a frame that falls on the edge of the watched time. With an
    // interval of 33 ms the bound would be 500 / 33 + 1 = 16 paints.
    EXPECT_LE(paints.rects.size(), watchedMilliseconds / OverlayPanelWidget::frameInterval.count() + 1);
    for (const QRect& rect : paints.rects) {
        EXPECT_TRUE(widget.iconRepaintRect().contains(rect))
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    }
    // Keeps the check above meaningful: if the icon's rectangle were as large as the card, whole
    // repaints would pass it as well.
    EXPECT_LT(widget.iconRepaintRect().width() * widget.iconRepaintRect().height(), 40 * 40);
    // The frames copy the card behind the icon; none draws it again.
    EXPECT_EQ(widget.cardDrawings(), cardDrawings);
    // What a frame paints behind the bars is the card, as a whole repaint shows it.
    QImage whole(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before its transparency can say
    // anything.
    whole.fill(Qt::transparent);
    widget.render(&whole);
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    // Paints just the icon's region and puts it at its own place in the image, so that the same
    // coordinates can be compared in both pictures.
    widget.render(&frame, widget.iconRepaintRect().topLeft(), QRegion(widget.iconRepaintRect()));
    // Two pixels in from the corner there is card but no bar, so the moving waveform can't make
    // the two pictures differ here.
    const QPoint besideTheBars = widget.iconRepaintRect().topLeft() + QPoint(2, 2);
    EXPECT_GT(qAlpha(frame.pixel(besideTheBars)), 200);
    EXPECT_EQ(frame.pixel(besideTheBars), whole.pixel(besideTheBars));
    EXPECT_EQ(qAlpha(frame.pixel(1, 1)), 0) << "a frame paints only the icon";
    // New words that keep the card's size show at once without drawing its shape again;
    // a card that grows is drawn anew.
    OverlayContent withText = listeningCard();
    withText.transcript = QStringLiteral("hello");
    widget.setContent(withText);
    const QImage before = widget.grab().toImage();
    // Read after the grab, so that the drawing this content needs for its first paint is already
    // counted.
    const int drawingsWithText = widget.cardDrawings();
    withText.transcript = QStringLiteral("hello there");
    widget.setContent(withText);
    EXPECT_NE(widget.grab().toImage(), before);
    EXPECT_EQ(widget.cardDrawings(), drawingsWithText);
    withText.transcript = QString(200, u'w');
    widget.setContent(withText);
    // The grab makes the widget paint, so the larger card has been drawn by the time the count is
    // read.
    widget.grab();
    EXPECT_EQ(widget.cardDrawings(), drawingsWithText + 1);

    // Hidden, it draws nothing at all.
    widget.hide();
    EXPECT_FALSE(widget.isAnimating());
    // The renders and grabs above sent paint events too; they must not count as painting while
    // hidden.
    paints.rects.clear();
    QTest::qWait(200);
    EXPECT_TRUE(paints.rects.isEmpty());

    // A card without a moving icon does not animate either.
    OverlayContent delivered = listeningCard();
    delivered.icon = OverlayContent::Icon::checkmark;
    widget.setContent(delivered);
    widget.show();
    EXPECT_FALSE(widget.isAnimating());
}

// An error is shown to its last word, on the lines the panel holds below the header.
TEST(OverlayPanelWidgetTest, AnErrorIsShownWhole)
{
    OverlayPanelWidget widget;
    OverlayContent content = listeningCard();
    content.icon = OverlayContent::Icon::warning;
    content.headerText = QStringLiteral("Error");
    content.transcript = QStringLiteral(
        "Error: Whisper transcription does not run on Linux in this build: the model small is downloaded, but "
        "this build has no runtime to run it. Choose another speech engine.");
    widget.setContent(content);
    const QStringList lines = widget.transcriptLines();
    // More than two lines show that the sentence was really wrapped, without which the comparison
    // below would prove little.
    EXPECT_GT(lines.size(), 2);
    // Wrapping may take the space at a line's end, so the lines are joined with one and both sides
    // are compared with their whitespace evened out.
    EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), content.transcript.simplified());
    EXPECT_LE(widget.cardRect().bottom(), OverlayPanelWidget::panelHeight);
}

using platform::OverlayTextRun;

// The texts of the card's header, in the header's font, top to bottom.
QStringList headerLines(const OverlayPanelWidget& widget)
{
    const QList<OverlayTextRun>& texts = widget.drawnTexts();
    QStringList lines;
    for (const OverlayTextRun& run : texts) {
        // Relies on the header being drawn first and on the other texts differing from it in font
        // or colour. With no texts at all the loop does not run, and the result is an empty list.
        if (run.font == texts.first().font && run.color == texts.first().color) {
            lines << run.text;
        }
    }
    return lines;
}

// The errors a user meets most, each drawn alone, with the profile line, and with the
// profile line and the words heard before: the header grows to as many lines as the
// sentence needs, each line inside the card and as wide as its text, and the panel grows
// to hold the whole card.
TEST(OverlayPanelWidgetTest, AnErrorHeaderIsDrawnWholeOnAsManyLinesAsItNeeds)
{
    const QString errors[] = {
        QStringLiteral("Error: Whisper transcription does not run on Linux in this build: no on-device Whisper "
                       "inference is included. Choose another speech engine in Settings → Dictation."),
        QStringLiteral("Error: Parakeet transcription does not run on Linux in this build: no on-device Parakeet "
                       "inference is included. Choose another speech engine in Settings → Dictation."),
        QStringLiteral("Error: No Deepgram API key configured. Add one in Settings → Connections."),
    };
    for (const QString& error : errors) {
        // 0 is the header alone, 1 adds the profile line, and 2 adds the profile line and a
        // transcript.
        for (const int extras : {0, 1, 2}) {
            const bool withProfile = extras >= 1;
            SCOPED_TRACE(error.left(30).toStdString() + " with " + std::to_string(extras) + " more lines");
            // A new widget for each case, so a panel that grew for a longer text can't help the
            // next one to fit.
            OverlayPanelWidget widget;
            OverlayContent content = listeningCard();
            content.icon = OverlayContent::Icon::warning;
            content.headerText = error;
            content.headerColor = QColor(0xE5, 0x48, 0x4D);
            if (withProfile) {
                content.profileName = QStringLiteral("Work");
                content.languageInfo = QStringLiteral("→ English");
                content.languageColor = QColor(0xB8, 0x9F, 0xFC);
            }
            if (extras == 2) {
                // The repeated text ends in a space, which would be missing from the joined lines,
                // so it is trimmed first.
                content.transcript = QStringLiteral("please send the report to the team ").repeated(6).trimmed();
            }
            widget.setContent(content);

            const QStringList lines = headerLines(widget);
            EXPECT_EQ(lines.join(QLatin1Char(' ')), error);
            // Without a transcript there are no lines, and joining none gives the empty string
            // that the content holds.
            EXPECT_EQ(widget.transcriptLines().join(QLatin1Char(' ')), content.transcript);
            const QRectF card = widget.cardRect();
            EXPECT_TRUE(QRectF(widget.rect()).contains(card));
            for (const OverlayTextRun& run : widget.drawnTexts()) {
                EXPECT_FALSE(run.text.contains(u'…')) << run.text.toStdString();
                EXPECT_TRUE(card.contains(run.rect)) << run.text.toStdString();
                // Text widths are fractions of a pixel, so half a pixel is allowed for rounding.
                EXPECT_LE(QFontMetricsF(run.font).horizontalAdvance(run.text), run.rect.width() + 0.5)
                    << run.text.toStdString();
            }
            // The last line is on the picture: inside the card, below the first.
            const QImage image = widget.grab().toImage();
            // The header's lines come first among the drawn texts, so the last of them is at size
            // - 1 and the profile name, when there is one, follows at size.
            const OverlayTextRun& last = widget.drawnTexts().at(lines.size() - 1);
            // Four pixels in from the left edge at half height there is bare card, which gives the
            // colour to compare the text with.
            const QRgb cardColour = image.pixel(QPoint(int(card.left()) + 4, int(card.center().y())));
            bool inked = false;
            // One pixel of another colour inside the last line's rectangle is proof enough, and
            // both loops end there.
            for (int x = int(last.rect.left()); x < int(last.rect.right()) && !inked; ++x) {
                for (int y = int(last.rect.top()); y < int(last.rect.bottom()) && !inked; ++y) {
                    inked = image.pixel(x, y) != cardColour;
                }
            }
            EXPECT_TRUE(inked);
            if (withProfile) {
                EXPECT_EQ(widget.drawnTexts().at(lines.size()).text, QStringLiteral("Work"));
                EXPECT_GT(widget.drawnTexts().at(lines.size()).rect.top(), last.rect.bottom() - 0.5);
            }
        }
    }
}

// A text from elsewhere stays bounded: a card with a flood of words ends its last line
// with "…" and still fits the screen.
TEST(OverlayPanelWidgetTest, AFloodOfWordsInTheHeaderStaysBounded)
{
    OverlayPanelWidget widget;
    OverlayContent content = listeningCard();
    content.icon = OverlayContent::Icon::warning;
    // 7 characters and 500 times 15 make a header of 7507, far more than the four lines allowed
    // below can hold.
    content.headerText = QStringLiteral("Error: ") + QStringLiteral("too many words ").repeated(500);
    widget.setContent(content);

    EXPECT_LE(headerLines(widget).size(), 4);
    EXPECT_TRUE(headerLines(widget).last().endsWith(u'…'));
    EXPECT_LE(widget.height(), 240);
}

// A screen reader finds the card's state in its name and its other texts in its
// description, as they change.
TEST(OverlayPanelWidgetTest, AScreenReaderFindsTheStateAndTheTextsAsTheyChange)
{
    // One widget goes through all the states, so a name or description left over from the state
    // before would be noticed.
    OverlayPanelWidget widget;

    struct State {
        OverlayContent::Icon icon;
        QString header;
        std::optional<QString> profile;
        QString transcript;
        QString name;
        QString description;
    };
    const QString error = QStringLiteral("Error: No Deepgram API key configured. Add one in Connections.");
    // The accessible name is the header without its closing full stops: "Listening..." becomes
    // "Listening", and the error loses its last character. The description joins profile and
    // language with a dot and puts the transcript on a line of its own.
    const State states[] = {
        {OverlayContent::Icon::waveform, QStringLiteral("Listening..."), QStringLiteral("Work"),
            QStringLiteral("hello there"), QStringLiteral("Listening"),
            QStringLiteral("Work · → English\nhello there")},
        {OverlayContent::Icon::warning, error, std::nullopt, QString(), error.chopped(1), QString()},
        {OverlayContent::Icon::checkmark, QStringLiteral("Delivered"), QStringLiteral("Work"), QString(),
            QStringLiteral("Delivered"), QStringLiteral("Work · → English")},
    };
    for (const State& state : states) {
        OverlayContent content = listeningCard();
        content.icon = state.icon;
        content.headerText = state.header;
        content.profileName = state.profile;
        // Set in every state, yet the error expects an empty description: without a profile the
        // language is left out as well.
        content.languageInfo = QStringLiteral("→ English");
        content.transcript = state.transcript;
        widget.setContent(content);

        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&widget);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->text(QAccessible::Name), state.name);
        EXPECT_EQ(card->text(QAccessible::Description), state.description);
    }
}

}  // namespace
