#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QLabel>
#include <QWidget>

#include <functional>

namespace platform {
class UrlOpener;
struct AppVersion;
}  // namespace platform

namespace quillorna {

// The addresses the support panel links to, in one place.
namespace supportAddresses {
inline constexpr auto website = "https://quillorna.app";
inline constexpr auto websiteHost = "quillorna.app";
inline constexpr auto supportEmail = "support@quillorna.app";
inline constexpr auto privacyPolicy = "https://quillorna.app/privacy";
inline constexpr auto termsOfService = "https://quillorna.app/terms";
inline constexpr auto portfolio = "https://weaverlane.dev";
inline constexpr auto portfolioHost = "weaverlane.dev";
}  // namespace supportAddresses

// One clickable link row: a tinted icon tile, title, subtitle and an outward arrow.
class SupportLink : public QAbstractButton
{
    Q_OBJECT

public:
    SupportLink(const QString& icon, const QColor& iconColor, const QString& title, const QString& subtitle,
        const QString& url, platform::UrlOpener& opener, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString url() const { return m_url; }
    // Opens the address; one that does not parse does nothing.
    void open() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_title;
    QString m_url;
    platform::UrlOpener& m_opener;
};

// A link in a line of text: one Tab stop with a focus ring; Return or Space opens it as a
// click does (the label announces it with linkActivated).
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    LinkLabel(const QString& address, const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
};

// "v" + version + " (Build " + build + ")", "?" for what the build did not set.
QString supportVersionLine(const platform::AppVersion& version);
// The maker's credit with the year of `today`.
QString creditLine(const QDate& today);

// Links to the web site, mail, privacy policy and terms; what the program is, its version
// and who made it.
class SupportView : public QWidget
{
    Q_OBJECT

public:
    SupportView(platform::UrlOpener& opener, std::function<QDate()> today, QWidget* parent = nullptr);

    QList<SupportLink*> links() const;
    QLabel* versionLabel() const { return m_version; }
    QLabel* creditLabel() const { return m_credit; }
    QLabel* portfolioLink() const { return m_portfolio; }

private:
    QLabel* m_version;
    QLabel* m_credit;
    QLabel* m_portfolio;
};

}  // namespace quillorna
