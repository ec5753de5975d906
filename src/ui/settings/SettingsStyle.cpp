#include "ui/settings/SettingsStyle.h"

#include "platform/ColourContrast.h"
#include "settings/Palette.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/PaletteFollower.h"
#include "ui/settings/StandardColors.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QWidget>

namespace quillorna {

namespace {

// The size the designs give the body text; every other size is relative to it.
constexpr qreal designBodySize = 13;

// `font` at `designSize` of the designs, scaled so that their body text is the application's
// font, which is the desktop's: a desktop set to larger text makes every text larger.
QFont scaledToApplicationFont(QFont font, qreal designSize)
{
    const QFont body = QGuiApplication::font();
    // A font given in pixels has no point size of its own; the one it is shown at is known.
    const qreal bodyPoints = body.pointSizeF() > 0 ? body.pointSizeF() : QFontInfo(body).pointSizeF();
    font.setPointSizeF(bodyPoints * designSize / designBodySize);
    return font;
}

}  // namespace

QFont settingsFont(int designSize, QFont::Weight weight)
{
    QFont font = scaledToApplicationFont(QGuiApplication::font(), designSize);
    font.setWeight(weight);
    return font;
}

QFont settingsMonospaceFont(int designSize)
{
    return scaledToApplicationFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), designSize);
}

// The placeholder role is the palette's dimmed text colour, so the text follows a later
// change of the colour scheme.
void setSecondaryForeground(QWidget* widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QLabel* settingsLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        setSecondaryForeground(label);
    }
    return label;
}

QColor readableText(const QColor& color, const QWidget& widget)
{
    const QPalette& colors = widget.palette();
    const QColor window = colors.color(QPalette::Window);
    // A button's face is drawn with a gradient up to a shade lighter than its colour.
    const QColor button = platform::over(colors.color(QPalette::Button), window);
    return platform::readableOn(color,
        {window, platform::over(Palette::surfaceSecondary(), window),
            platform::over(colors.color(QPalette::Base), window), button, button.lighter(140)});
}

void keepTextReadable(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    // The wanted colour is kept on the widget, so that a later call replaces it and the
    // scheme switch applies the latest.
    const QByteArray key = QByteArrayLiteral("quillornaReadable") + QByteArray::number(int(role));
    const bool following = widget->property(key.constData()).isValid();
    widget->setProperty(key.constData(), color);
    const auto apply = [widget, role, key] {
        const QColor readable = readableText(widget->property(key.constData()).value<QColor>(), *widget);
        QPalette colors = widget->palette();
        colors.setColor(QPalette::Active, role, readable);
        colors.setColor(QPalette::Inactive, role, readable);
        widget->setPalette(colors);
    };
    apply();
    if (!following) {
        followPalette(widget, apply);
    }
}

void setTextColor(QLabel* label, const QColor& color)
{
    keepTextReadable(label, QPalette::WindowText, color);
    label->setForegroundRole(QPalette::WindowText);
}

QLabel* settingsErrorCaption()
{
    auto* label = new QLabel;
    label->setFont(settingsFont(11));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, standardColors::red());
    return label;
}

QString breakableAnywhere(const QString& text)
{
    constexpr int longWord = 24;
    QString result;
    result.reserve(text.size() * 2);
    int wordLength = 0;
    for (const QChar character : text) {
        if (character.isSpace()) {
            wordLength = 0;
        } else if (++wordLength > longWord && !character.isLowSurrogate()) {
            result += QChar(0x200B);
        }
        result += character;
    }
    return result;
}

int placeholderWidth(const QLineEdit& field)
{
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    // The frame, the field's own text margins and the 2 px a line edit keeps on either side
    // of its text.
    const QMargins margins = field.textMargins();
    const QSize text(
        field.fontMetrics().horizontalAdvance(field.placeholderText()) + 4 + margins.left() + margins.right(),
        field.fontMetrics().height());
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &field).width();
}

void fitPlaceholder(QLineEdit* field)
{
    field->setMinimumWidth(placeholderWidth(*field));
}

void fitChoice(QComboBox* picker)
{
    const int shown = picker->fontMetrics().horizontalAdvance(picker->currentText());
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.rect = QRect(QPoint(0, 0), picker->sizeHint());
    const int textArea
        = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
    picker->setMinimumWidth(option.rect.width() - textArea + shown);
}

QFrame* settingsDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // One quiet line in the palette's mid shade, on either scheme.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QLabel* addPageHeading(QVBoxLayout* page, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(settingsLabel(title, settingsFont(22, QFont::Bold), parent));
    QLabel* line = settingsLabel(subtitle, settingsFont(13), parent, true);
    heading->addWidget(line);
    page->addLayout(heading);
    return line;
}

QString shortcutChipStyle(const QColor& text, const QColor& background)
{
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 6px; "
                          "padding: 4px 12px; }")
        .arg(text.name())
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue())
        .arg(background.alphaF());
}

void styleAsSegment(QAbstractButton* button)
{
    const QString accent = Palette::accentPurple().name();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(128, 128, 140, 0.14); border: 1px solid rgba(128, 128, 140, "
                       "0.45); border-radius: 5px; padding: 4px 14px; }"
                       "QPushButton:hover { background: rgba(128, 128, 140, 0.26); }"
                       "QPushButton:checked { background: %1; border-color: %1; color: white; }")
            .arg(accent)
        + filledButtonFocusRule(QStringLiteral("QPushButton"), QStringLiteral("3px 13px")));
}

void giveTextRoom(QAbstractButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; }"));
}

QString shortcutChipStyle()
{
    return QStringLiteral("QLabel { background: rgba(128, 128, 140, 0.18); border-radius: 6px; padding: 4px 12px; }");
}

}  // namespace quillorna
