#include "app/WhatsNewSheet.h"

#include "app/WhatsNew.h"

#include "platform/WindowControls.h"
#include "settings/Palette.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace quillorna {
namespace {

constexpr int sheetContentWidth = 480;
constexpr int sheetPadding = 28;

struct Feature {
    const char* icon;
    const char* title;
    const char* bodyText;
};

const std::array<Feature, 3> features {{
    {"key.fill", "Connections tab",
        "Every API key \u2014 OpenAI, Deepgram, ElevenLabs, DeepL \u2014 now lives on one page."},
    {"moon.stars", "Theme picker", "Choose System, Light, or Dark in Dictation \u2192 Appearance."},
    {"person.crop.rectangle.stack", "Clearer Profile editor",
        "Translation backend is always visible. The 'Translate live' toggle only appears when relevant."},
}};

}  // namespace

WhatsNewCard::WhatsNewCard(const QString& icon, const QString& title, const QString& bodyText, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("whatsNewCardIcon"));
    symbol->setFixedWidth(32);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const qreal ratio = devicePixelRatioF();
    symbol->setPixmap(symbolPixmap(icon, 22, Palette::accentPurple(), ratio));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(settingsFont(13, QFont::DemiBold));
    texts->addWidget(titleLabel);
    texts->addWidget(settingsLabel(bodyText, settingsFont(12), this, true));
    row->addLayout(texts, 1);
}

void WhatsNewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, Palette::surfaceSecondary());
}

WhatsNewSheet::WhatsNewSheet(QWidget* parentWindow)
    : QDialog(parentWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString());
    // Only "Got it" ends the sheet: no close, minimize or maximize control on its frame.
    winId();
    platform::allowOnlyMoving(*windowHandle());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    stack->setSpacing(20);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    // "3.15.0" announces the news of 3.15.
    auto* headline
        = new QLabel(QStringLiteral("What's new in ") + whatsNewVersion.section(QLatin1Char('.'), 0, 1), this);
    headline->setFont(settingsFont(22, QFont::Bold));
    headline->setAlignment(Qt::AlignHCenter);
    header->addWidget(headline);
    QLabel* summary
        = settingsLabel(QStringLiteral("A cleaner Settings, all your keys in one place, and a theme toggle."),
            settingsFont(13), this, true);
    summary->setAlignment(Qt::AlignHCenter);
    header->addWidget(summary);
    stack->addLayout(header);

    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    for (const Feature& feature : features) {
        auto* card = new WhatsNewCard(QString::fromUtf8(feature.icon), QString::fromUtf8(feature.title),
            QString::fromUtf8(feature.bodyText), this);
        card->setFixedWidth(sheetContentWidth);
        cards->addWidget(card);
    }
    stack->addLayout(cards);

    m_gotIt = new QPushButton(QStringLiteral("Got it"), this);
    m_gotIt->setDefault(true);
    m_gotIt->setAutoDefault(true);
    m_gotIt->setMinimumHeight(32);
    m_gotIt->setMinimumWidth(120);
    m_gotIt->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                          " border-radius: 6px; padding: 6px 18px; font-weight: 600; }"
                                          "QPushButton:pressed { background: %2; }")
                               .arg(Palette::accentPurple().name(), Palette::accentPurple().darker(120).name())
        + filledButtonFocusRule(QStringLiteral("QPushButton"), QStringLiteral("4px 16px")));
    connect(m_gotIt, &QPushButton::clicked, this, [this] {
        if (onDismiss) {
            onDismiss();
        }
    });
    stack->addWidget(m_gotIt, 0, Qt::AlignHCenter);

    QCoreApplication::instance()->installEventFilter(this);
}

void WhatsNewSheet::end()
{
    m_ending = true;
    // Left from the keyboard, the sheet hands the keyboard back to its window, where the
    // control that gets the focus shows it at once, as after a press of Tab.
    if (m_keyboardUsed && parentWidget() != nullptr) {
        parentWidget()->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    done(QDialog::Accepted);
    deleteLater();
}

void WhatsNewSheet::reject()
{
    if (mayClose()) {
        QDialog::reject();
        return;
    }
    // Escape is the keyboard's way out of a sheet: it does what "Got it" does.
    m_gotIt->click();
}

void WhatsNewSheet::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool WhatsNewSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Whoever asks (the tray menu, the termination signal, the session): the quit request
    // reaches the application before it closes the windows. A quit that something else
    // refuses leaves the sheet as it was from the next turn on.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_applicationQuitting) {
        m_applicationQuitting = true;
        QTimer::singleShot(0, this, [this] { m_applicationQuitting = false; });
    }
    // Whether the last hand on the sheet was on the keyboard or on the mouse.
    if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->window() == this) {
        if (event->type() == QEvent::KeyPress) {
            m_keyboardUsed = true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_keyboardUsed = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillorna
