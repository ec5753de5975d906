/*
 * Builds the support page: a card of link rows, then a card about the program with its version, a
 * credit line and a portfolio link. Each address leaves the program through the one UrlOpener
 * handed to the page, which the rows and the portfolio handler hold by reference, so it must
 * outlive them. Rows reach it through the button's clicked signal and open(); the inline link
 * reaches it through linkActivated. Both kinds of link route mouse and keyboard into the same
 * signal and paint their own focus ring.
 */
#include "ui/settings/SupportView.h"

#include "platform/AppVersion.h"
#include "platform/UrlOpener.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// The ring is 2 px wide, drawn 1 px in from the row's edge.
constexpr int focusRingMargin = 4;

}  // namespace

// The row is a button without text of its own: the visible title and subtitle are child labels.
// That is why the title is also kept in m_title and set as the accessible name.
SupportLink::SupportLink(const QString& icon, const QColor& iconColor, const QString& title, const QString& subtitle,
    const QString& url, platform::UrlOpener& opener, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_url(url)
    , m_opener(opener)
{
    // A button: Tab reaches it, Space or Return opens it, as a click does.
    setCursor(Qt::PointingHandCursor);
    // Strong focus takes in both Tab and a mouse click, so the focus ring also appears on a row
    // that was clicked.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The single way to open(): mouse, Space and the Return handling in keyPressEvent() all end in
    // clicked.
    connect(this, &QAbstractButton::clicked, this, &SupportLink::open);
    auto* layout = new QHBoxLayout(this);
    // Room for the focus ring around the tile, texts and arrow, never over them.
    layout->setContentsMargins(focusRingMargin, focusRingMargin, focusRingMargin, focusRingMargin);
    layout->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(28, 28);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbolPixmap(icon, 16, iconColor, devicePixelRatioF()));
    // The tile is filled with the icon's own colour at a tenth of full opacity, so each row's tint
    // follows from the one colour passed in.
    tile->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 0.1); border-radius: 6px; }")
                            .arg(iconColor.red())
                            .arg(iconColor.green())
                            .arg(iconColor.blue()));
    layout->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(settingsLabel(title, settingsFont(13, QFont::Medium), this));
    texts->addWidget(settingsLabel(subtitle, settingsFont(11), this, true));
    // The texts take all the spare width, which keeps the arrow at the right edge of the row.
    layout->addLayout(texts, 1);
    auto* arrow = new QLabel(this);
    // The arrow takes its colour from a palette role and goes through setSymbol(), which can draw
    // it again; the tile's icon has a fixed colour and is drawn once.
    setSymbol(arrow, u"arrow.up.right", 11, QPalette::PlaceholderText);
    layout->addWidget(arrow);
}

void SupportLink::open() const
{
    const QUrl address(m_url, QUrl::StrictMode);
    if (address.isValid() && !address.scheme().isEmpty()) {
        m_opener.open(address);
    }
}

// The row draws only a focus ring; its tile, texts and arrow are its children.
void SupportLink::paintEvent(QPaintEvent*)
{
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusRing(painter, *this, 6);
    }
}

// Shows the address as a rich-text link and keeps the plain address too, because the key handler
// has to announce it without going through the HTML.
LinkLabel::LinkLabel(const QString& address, const QString& text, QWidget* parent)
    : QLabel(parent)
    , m_address(address)
{
    setTextFormat(Qt::RichText);
    // Both parts are escaped, so a quote or ampersand cannot break the markup. They are passed to
    // one arg() call on purpose: with chained calls, a "%20" inside the address would be taken for
    // another placeholder.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    // The mouse follows the link; the keyboard reaches the label once, and Return or Space
    // opens it.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Must come after setTextInteractionFlags(), which sets the focus policy itself and, with
    // mouse-only links, would leave the label out of the Tab order.
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(focusRingMargin, 2, focusRingMargin, 2);
}

// Emits the same signal, with the same address, as a mouse click on the link, so one connected
// handler serves both. The handled keys return early and do not reach QLabel; others keep their
// usual behaviour.
void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit linkActivated(m_address);
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    // The text is painted first so that the ring lies on top of it; the contents margins keep the
    // two apart.
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusRing(painter, *this, 4);
    }
}

// Return and Enter become click(), so they emit clicked like a mouse press and a disabled row
// ignores them. Space is left to QAbstractButton, which handles it itself.
void SupportLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QString supportVersionLine(const platform::AppVersion& version)
{
    return u'v' + version.withBuildNumber();
}

// The cast matches the %lld in the format, since year() returns an int. An invalid date has the
// year 0, which would be printed as such.
QString creditLine(const QDate& today)
{
    return QString::asprintf("© %lld Weaverlane Studio. Made with care for people who think out loud.",
        static_cast<long long>(today.year()));
}

// Calls `today` once while building, so the credit keeps the year in which the page was made;
// passing a function lets the caller choose the date.
SupportView::SupportView(platform::UrlOpener& opener, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    addPageHeading(layout, QStringLiteral("Support & Info"),
        QStringLiteral("Get help, read our policies, or get in touch."), this);

    auto* linksCard = new SettingsCard(nullptr, this);
    QVBoxLayout* links = linksCard->contentLayout();
    links->setSpacing(16);
    links->addWidget(settingsLabel(QStringLiteral("Quick Links"), settingsFont(13, QFont::DemiBold), this));
    // One constant serves twice: as the visible subtitle and, behind "mailto:", as the address to
    // open.
    const QString email = QString::fromLatin1(supportAddresses::supportEmail);
    const QList<SupportLink*> rows {
        new SupportLink(QStringLiteral("globe"), standardColors::blue(), QStringLiteral("Quillorna Website"),
            QString::fromLatin1(supportAddresses::websiteHost), QString::fromLatin1(supportAddresses::website), opener,
            this),
        new SupportLink(QStringLiteral("envelope"), standardColors::purple(), QStringLiteral("Contact Us"), email,
            QStringLiteral("mailto:") + email, opener, this),
        new SupportLink(QStringLiteral("lock.shield"), standardColors::green(), QStringLiteral("Privacy Policy"),
            QStringLiteral("How we handle your data"), QString::fromLatin1(supportAddresses::privacyPolicy), opener,
            this),
        new SupportLink(QStringLiteral("doc.text"), standardColors::orange(), QStringLiteral("Terms of Service"),
            QStringLiteral("Usage terms and conditions"), QString::fromLatin1(supportAddresses::termsOfService), opener,
            this),
    };
    for (SupportLink* row : rows) {
        // A divider goes before each row but the first, so there are lines between rows and none
        // at the card's edges.
        if (row != rows.first()) {
            links->addWidget(settingsDivider(this));
        }
        links->addWidget(row);
    }
    layout->addWidget(linksCard);

    auto* aboutCard = new SettingsCard(nullptr, this);
    QVBoxLayout* about = aboutCard->contentLayout();
    about->setSpacing(12);
    about->addWidget(settingsLabel(QStringLiteral("About Quillorna"), settingsFont(13, QFont::DemiBold), this));
    about->addWidget(
        settingsLabel(QStringLiteral("Quillorna is a multilingual dictation app for Linux. Speak in any language, "
                                     "get clean text in any app — with real-time streaming, AI enhancement, and "
                                     "smart per-app profiles."),
            settingsFont(13), this, true));
    about->addWidget(settingsDivider(this));
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(settingsLabel(QStringLiteral("Version"), settingsFont(13), this, true));
    // The stretch pushes the version to the right edge, and without wrapping it stays on one line.
    versionRow->addStretch(1);
    m_version
        = settingsLabel(supportVersionLine(platform::AppVersion::current()), settingsMonospaceFont(12), this, true);
    m_version->setWordWrap(false);
    versionRow->addWidget(m_version);
    about->addLayout(versionRow);
    about->addWidget(settingsDivider(this));
    auto* credit = new QVBoxLayout;
    credit->setSpacing(4);
    m_credit = settingsLabel(creditLine(today()), settingsFont(13), this, true);
    credit->addWidget(m_credit);
    auto* portfolioRow = new QHBoxLayout;
    portfolioRow->setSpacing(4);
    portfolioRow->addWidget(settingsLabel(QStringLiteral("Portfolio:"), settingsFont(11), this, true));
    m_portfolio = new LinkLabel(
        QString::fromLatin1(supportAddresses::portfolio), QString::fromLatin1(supportAddresses::portfolioHost), this);
    m_portfolio->setFont(settingsFont(11));
    // The word "Portfolio:" is a separate label, so the link's accessible name repeats it; on its
    // own the host name would not say what it leads to.
    m_portfolio->setAccessibleName(
        QStringLiteral("Portfolio: %1").arg(QString::fromLatin1(supportAddresses::portfolioHost)));
    // Clicks and key presses both arrive here. The capture refers to the opener itself and stays
    // valid after the constructor returns; with `this` as context the connection ends with the
    // page.
    connect(m_portfolio, &QLabel::linkActivated, this,
        [&opener](const QString& link) { opener.open(QUrl(link, QUrl::StrictMode)); });
    portfolioRow->addWidget(m_portfolio);
    portfolioRow->addStretch(1);
    credit->addLayout(portfolioRow);
    about->addLayout(credit);
    layout->addWidget(aboutCard);
    layout->addStretch(1);
}

// Searches all descendants and not only direct children, because layouts move the rows under the
// card that holds them. No separate list has to be kept in step.
QList<SupportLink*> SupportView::links() const
{
    return findChildren<SupportLink*>();
}

}  // namespace quillorna
