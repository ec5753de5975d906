/*
 * Shows the speech engines as a scrolling list of rows that act like a group of radio buttons. The
 * view model's selectedEngine is the one source of the choice: clicks and arrow keys only assign
 * it, and a queued refresh() then brings marks, focus and Tab stops of the rows in line. Each row
 * paints itself, and its height depends on how its description wraps at the width it gets. The
 * step filters its rows' events to handle the arrow keys and to keep the focused row in view.
 */
#include "app/OnboardingStep1Engine.h"

#include "app/OnboardingStepColumn.h"
#include "app/OnboardingViewModel.h"
#include "engines/EngineAvailability.h"
#include "pipeline/EngineChoice.h"
#include "settings/Palette.h"
#include "ui/settings/ChoiceAccessibility.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WheelGuard.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillorna {
namespace {

// These measures are used both for a row's height and for painting it; a change in only one of the
// two places cuts text off or leaves gaps.
constexpr int rowPadding = 10;
constexpr int markSize = 18;
constexpr int markSpacing = 12;
constexpr int lineSpacing = 2;
constexpr int badgePaddingX = 5;
constexpr int badgePaddingY = 2;
constexpr int badgeGap = 6;
constexpr int maximumDescriptionLines = 2;

QFont nameFont()
{
    return settingsFont(13, QFont::DemiBold);
}

QFont badgeFont()
{
    return settingsFont(10);
}

QFont descriptionFont()
{
    return settingsFont(12);
}

const QString cloudBadge = QStringLiteral("Cloud");

// The order here is the order of the rows and of the arrow keys; an engine missing from the list
// gets no row.
constexpr STTEngineType allEngines[]
    = {STTEngineType::appleSpeech, STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime,
        STTEngineType::openAIRealtime, STTEngineType::deepgram, STTEngineType::elevenLabsScribe};

// Takes the colour by value, so the caller's colour keeps its own alpha; 0 is clear and 1 is
// opaque.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

// Every row starts as a Tab stop; the step's refresh() later leaves that to the chosen one.
EngineOptionRow::EngineOptionRow(STTEngineType engine, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_engine(engine)
    , m_isSelected(isSelected)
{
    setFocusPolicy(Qt::TabFocus);
    setText(displayName(engine));
    setAccessibleName(displayName(engine));
    setAccessibleDescription(description(engine));
    exposeAsChoice(*this, ChoiceRole::option);
    setChecked(isSelected);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth(), since a narrower row may need a second line of
    // description.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The text depends on whether the engine can transcribe at the moment of the call; it serves the
// painted lines as well as the accessible description.
QString EngineOptionRow::description(STTEngineType engine)
{
    if (transcriptionUnavailableReason(engine)) {
        // Offered all the same (its model downloads work), but not as if it could dictate.
        switch (engine) {
        case STTEngineType::whisper:
            return QStringLiteral("OpenAI Whisper on this computer \u2014 does not run in this build: no on-device "
                                  "Whisper inference is included");
        case STTEngineType::parakeet:
            return QStringLiteral("NVIDIA Parakeet TDT 0.6B \u2014 does not run in this build: no on-device Parakeet "
                                  "inference is included");
        case STTEngineType::parakeetRealtime:
            return QStringLiteral("NVIDIA Parakeet Realtime EOU 120M, English \u2014 does not run in this build: no "
                                  "on-device Parakeet inference is included");
        default:
            return QStringLiteral("Does not run in this build");
        }
    }
    switch (engine) {
    case STTEngineType::appleSpeech:
        return QStringLiteral("Built-in on-device recognition via PocketSphinx");
    case STTEngineType::whisper:
        return QStringLiteral("OpenAI Whisper on this computer \u2014 offline, no API key needed");
    case STTEngineType::parakeet:
        return QStringLiteral("NVIDIA Parakeet TDT 0.6B for fast transcription");
    case STTEngineType::parakeetRealtime:
        return QStringLiteral("NVIDIA Parakeet Realtime EOU 120M \u2014 fastest English dictation, fully offline, "
                              "~240MB, live preview as you speak.");
    case STTEngineType::openAIRealtime:
        return QStringLiteral("Streaming cloud transcription via OpenAI Realtime API (Mini Transcribe / Transcribe / "
                              "Realtime Whisper)");
    case STTEngineType::deepgram:
        return QStringLiteral("Streaming cloud transcription via Deepgram Nova-3");
    case STTEngineType::elevenLabsScribe:
        return QStringLiteral("Streaming cloud transcription via ElevenLabs Scribe v2 Realtime \u2014 ~150ms latency, "
                              "90+ languages, optional Vocabulary keyterm biasing");
    }
    return QString();
}

// Does nothing when the state stays the same, so a refresh repaints only the rows that changed.
void EngineOptionRow::setSelected(bool selected)
{
    if (selected != m_isSelected) {
        m_isSelected = selected;
        setChecked(selected);
        update();
    }
}

// Empty on purpose: QAbstractButton calls this on a click and would toggle the row, so a click on
// the chosen row would clear its check. The check follows the view model through setSelected()
// instead.
void EngineOptionRow::nextCheckState()
{
}

// What padding and mark leave for text: a row of 560 gives 560 - 20 - 18 - 12 = 510. At least 1 is
// returned, so a very narrow row never yields a zero or negative line width.
int EngineOptionRow::textWidth(int rowWidth) const
{
    return std::max(1, rowWidth - 2 * rowPadding - markSize - markSpacing);
}

// Breaks the description into the lines that are painted. heightForWidth() counts the same lines,
// so measured and painted heights agree.
QStringList EngineOptionRow::descriptionLines(int width) const
{
    const QString text = description(m_engine);
    const int available = textWidth(width);
    QTextLayout layout(text, descriptionFont());
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's length is read, since it decides where the
        // line breaks.
        line.setLineWidth(available);
        // With a maximum of 2 this holds once one line is stored: the second takes everything from
        // its start to the end of the text, and no third is laid out.
        if (lines.size() == maximumDescriptionLines - 1) {
            // The last line shown takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(descriptionFont()).elidedText(rest, Qt::ElideRight, available);
            break;
        }
        // Trimming drops the space at which the line was broken.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Adds up name, gap and description lines, and never goes below the mark. With a name 18 high and
// two lines of 16 the text takes 18 + 2 + 32 = 52, and the padding makes it 72.
int EngineOptionRow::heightForWidth(int width) const
{
    const int nameHeight
        = std::max(QFontMetrics(nameFont()).height(), QFontMetrics(badgeFont()).height() + 2 * badgePaddingY);
    const int descriptionHeight = int(descriptionLines(width).size()) * QFontMetrics(descriptionFont()).lineSpacing();
    const int textHeight = nameHeight + lineSpacing + descriptionHeight;
    return 2 * rowPadding + std::max(markSize, textHeight);
}

// The width is only a preferred one; the height is worked out for it, so the two fit together.
QSize EngineOptionRow::sizeHint() const
{
    const int width = 560;
    return {width, heightForWidth(width)};
}

QSize EngineOptionRow::minimumSizeHint() const
{
    return {200, heightForWidth(200)};
}

// Paints from back to front: tint and outline, focus ring, mark, name with badge, then the
// description. The sums for the text block repeat those of heightForWidth() and have to stay the
// same.
void EngineOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel, so that an outline of width 1 lies inside the widget and on whole
    // pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (m_isSelected) {
        painter.fillPath(shape, withAlpha(Palette::accentPurple(), 0.08));
        painter.setPen(QPen(withAlpha(Palette::accentPurple(), 0.4), 1));
        painter.drawPath(shape);
    }
    // The keyboard's place shows on the chosen row as on the others; there the ring lies over
    // the row's violet outline (over its tint) and must stand out from both.
    if (hasFocus()) {
        drawFocusRing(painter, *this, 7, m_isSelected ? withAlpha(Palette::accentPurple(), 0.5) : QColor());
    }

    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor primary = palette().color(QPalette::WindowText);
    const int textLeft = rowPadding + markSize + markSpacing;
    const int available = textWidth(width());

    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics badgeMetrics(badgeFont());
    const QFontMetrics descriptionMetrics(descriptionFont());
    const int nameHeight = std::max(nameMetrics.height(), badgeMetrics.height() + 2 * badgePaddingY);
    const QStringList lines = descriptionLines(width());
    const int textHeight = nameHeight + lineSpacing + int(lines.size()) * descriptionMetrics.lineSpacing();
    const int contentHeight = std::max(markSize, textHeight);
    // A layout may make the row taller than it asked for, and the content is then centred: with a
    // height of 80 and content of 52 it starts at 14.
    const int top = (height() - contentHeight) / 2;

    // Drawn, so that the chosen and the other rows carry the same circle.
    const QPixmap mark = drawnSymbolPixmap(m_isSelected ? u"checkmark.circle.fill" : u"circle", markSize,
        m_isSelected ? Palette::accentPurple() : secondary, devicePixelRatioF());
    painter.drawPixmap(QPointF(rowPadding, (height() - markSize) / 2.0), mark);

    // Differs from the top only when the text is lower than the mark; the text is then centred
    // beside it.
    int textTop = top + (contentHeight - textHeight) / 2;
    const QString name = nameMetrics.elidedText(displayName(m_engine), Qt::ElideRight, available);
    painter.setFont(nameFont());
    painter.setPen(primary);
    // Only as wide as the name itself, because the badge is placed from its right edge.
    const QRect nameRect(textLeft, textTop, nameMetrics.horizontalAdvance(name), nameHeight);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (isCloud(m_engine)) {
        const QSize badgeSize(
            badgeMetrics.horizontalAdvance(cloudBadge) + 2 * badgePaddingX, badgeMetrics.height() + 2 * badgePaddingY);
        const QRectF badge(nameRect.right() + badgeGap, textTop + (nameHeight - badgeSize.height()) / 2.0,
            badgeSize.width(), badgeSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(secondary, 0.15));
        // A radius of half the height rounds the ends fully.
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(badgeFont());
        painter.setPen(secondary);
        painter.drawText(badge, Qt::AlignCenter, cloudBadge);
    }

    textTop += nameHeight + lineSpacing;
    painter.setFont(descriptionFont());
    painter.setPen(secondary);
    for (const QString& line : lines) {
        painter.drawText(QRect(textLeft, textTop, available, descriptionMetrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter, line);
        textTop += descriptionMetrics.lineSpacing();
    }
}

// Builds the rows, puts them into a scroll area below the titles and then follows the view model.
// The view model is kept by reference and must outlive this widget.
OnboardingStep1Engine::OnboardingStep1Engine(OnboardingViewModel& vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    auto* column = makeOnboardingStepColumn(*this, onboardingStepTitle(QStringLiteral("Choose a transcription engine")),
        QStringLiteral("You can always change this in Settings \u2192 Dictation later."));

    // Seven rows are more than the step's height holds: they scroll, the titles stay.
    auto* list = new QWidget;
    list->setAccessibleName(QStringLiteral("Transcription engine"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const STTEngineType engine : allEngines) {
        auto* row = new EngineOptionRow(engine, engine == vm.selectedEngine.value());
        // Only the view model changes here; the row's mark follows through the subscription below.
        connect(row, &QAbstractButton::clicked, this, [this, engine] { m_vm.selectedEngine.assign(engine); });
        rows->addWidget(row);
        // Sends the row's focus and key events through eventFilter() before the row sees them.
        row->installEventFilter(this);
        m_rows.push_back(row);
    }
    // Leaves only the chosen row as a Tab stop from the start; the subscription reports changes
    // made later.
    refresh();
    // Takes up the spare height, so the rows stay together at the top of a tall list.
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidget(list);
    // Lets the list follow the width of the viewport, so descriptions wrap there instead of
    // running out of sight.
    scroll->setWidgetResizable(true);
    guardWheel(scroll);
    keepFocusInView(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Queued, so the rows are not changed in the middle of an assignment, such as one made from a
    // row's own click or key handling. refresh() reads the value when it runs, so after several
    // quick changes the rows show the last one.
    m_selection = vm.selectedEngine.subscribe([this](STTEngineType) {
        QMetaObject::invokeMethod(this, &OnboardingStep1Engine::refresh, Qt::QueuedConnection);
    });
}

// Coming back to this step (Back from the key step) shows the chosen engine, wherever it
// sits in the list; the list is laid out by the next turn of the event loop.
void OnboardingStep1Engine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &OnboardingStep1Engine::scrollToChoice, Qt::QueuedConnection);
}

void OnboardingStep1Engine::scrollToChoice()
{
    for (EngineOptionRow* row : m_rows) {
        if (row->engine() == m_vm.selectedEngine.value()) {
            // The margin of 8 matches the spacing between rows, so the row does not stick to the
            // edge of the view.
            m_scroll->ensureWidgetVisible(row, 0, 8);
        }
    }
}

// Watches the rows only; other objects and events go on to the base class.
bool OnboardingStep1Engine::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<EngineOptionRow*>(watched);
    if (row != nullptr && event->type() == QEvent::FocusIn) {
        // Covers focus that arrives by Tab or from code, which could otherwise land on a row
        // scrolled out of sight.
        m_scroll->ensureWidgetVisible(row, 0, 8);
    }
    if (row != nullptr && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
        if (back || key == Qt::Key_Down || key == Qt::Key_Right) {
            const auto at = std::find(m_rows.begin(), m_rows.end(), row) - m_rows.begin();
            const auto next = back ? at - 1 : at + 1;
            // The ends do not wrap: Up on the first row gives -1 and changes nothing.
            if (next >= 0 && next < std::ssize(m_rows)) {
                choose(*m_rows[std::size_t(next)]);
            }
            // The arrow key is used up even at the ends, so the button's own arrow handling does
            // not move the focus elsewhere.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the focus at once, while the marks follow with the queued refresh(). Until that runs, the
// row chosen before is still a Tab stop too.
void OnboardingStep1Engine::choose(EngineOptionRow& row)
{
    row.setFocusPolicy(Qt::TabFocus);
    row.setFocus(Qt::OtherFocusReason);
    m_vm.selectedEngine.assign(row.engine());
}

void OnboardingStep1Engine::refresh()
{
    // The list is one Tab stop, on the chosen engine; the arrow keys choose among the rows,
    // as in any group of radio buttons.
    QWidget* focused = window()->focusWidget();
    // Noted before any row changes. The focus widget may be null or lie outside the list; the
    // search then reaches the end and the answer is false.
    const bool listHadFocus = std::find(m_rows.begin(), m_rows.end(), focused) != m_rows.end();
    for (EngineOptionRow* row : m_rows) {
        const bool selected = row->engine() == m_vm.selectedEngine.value();
        row->setSelected(selected);
        if (selected) {
            row->setFocusPolicy(Qt::TabFocus);
            // The focus follows the choice only if it was in the list already, so a change from
            // elsewhere does not pull it away from another control.
            if (listHadFocus && row != focused) {
                row->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    // A loop of its own, after the first: the chosen row has become a Tab stop and taken the focus
    // before the others give theirs up.
    for (EngineOptionRow* row : m_rows) {
        if (!row->isSelected()) {
            row->setFocusPolicy(Qt::NoFocus);
        }
    }
}

}  // namespace quillorna
