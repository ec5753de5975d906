/*
 * Shows the outcome of an update check in a dialog: up to date, failed, or a new version with its
 * notes and links. Each show method builds its dialog from a common frame, adds its own buttons
 * and hands it to present(), which replaces the dialog before it and reports the closing to the
 * caller. The dialogs are not modal, so the show methods return at once and the rest happens in
 * signal handlers. Links are opened only after they pass a check against the feed's address.
 */
#include "platform/linux/UpdateWindow.h"

#include "platform/UrlOpener.h"
#include "platform/updates/ReleaseNotesText.h"
#include "platform/updates/UpdateLinks.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace platform {
namespace {

// The dialog's frame: icon on the left, heading and message on the right, buttons below.
struct DialogParts {
    // Plain pointers that own nothing: the layout and the button box belong to the dialog and are
    // gone once it is deleted.
    QDialog* dialog;
    QVBoxLayout* content;
    QDialogButtonBox* buttons;
};

DialogParts makeDialog(const QString& heading, const QString& message)
{
    auto* dialog = new QDialog;
    // The dialog has no parent, so closing it is what frees it, unless the UpdateWindow is
    // destroyed first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Software Update"));
    dialog->setMinimumWidth(420);

    auto* icon = new QLabel;
    // Falls back from the application's icon to the theme's update icon, and from there to the
    // style's information icon.
    const QIcon appIcon = QApplication::windowIcon().isNull()
        ? QIcon::fromTheme(
            QStringLiteral("system-software-update"), dialog->style()->standardIcon(QStyle::SP_MessageBoxInformation))
        : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    // The texts may come from the update feed: shown as they are, never as markup.
    auto* title = new QLabel(heading);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Relative to the user's own font size: 10 points become 12.5.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("heading"));

    auto* text = new QLabel(message);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("message"));

    auto* content = new QVBoxLayout;
    content->setSpacing(8);
    content->addWidget(title);
    content->addWidget(text);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(content, 1);

    auto* buttons = new QDialogButtonBox;
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    // Joining the dialog's layout gives the labels, created without a parent, to the dialog.
    layout->addLayout(row);
    layout->addWidget(buttons);
    return {dialog, content, buttons};
}

// The button ends in QDialog::accept, which emits finished and so runs the callback that present()
// connects.
void addCloseButton(DialogParts& parts, const QString& text)
{
    QPushButton* button = parts.buttons->addButton(text, QDialogButtonBox::AcceptRole);
    button->setDefault(true);
    QObject::connect(parts.buttons, &QDialogButtonBox::accepted, parts.dialog, &QDialog::accept);
}

}  // namespace

// Only a reference is kept, so an opener passed in has to outlive this window. Null selects the
// shared one.
UpdateWindow::UpdateWindow(UrlOpener* opener)
    : m_opener(opener ? *opener : UrlOpener::shared())
{
}

// Deleting an open dialog does not emit finished, so its callback is not run here. It also ends
// the handlers that hold a reference to the opener.
UpdateWindow::~UpdateWindow()
{
    delete m_dialog;
}

// Takes over the dialog and shows it. `closed` may be empty; otherwise it runs however the user
// ends the dialog, be it by button, Escape or the window's close button.
void UpdateWindow::present(QDialog* dialog, std::function<void()> closed)
{
    // Closing the previous dialog runs its callback before the new one is stored and shown. As
    // dialogs delete themselves, m_dialog must become null when that happens, or this test would
    // reach a deleted object.
    if (m_dialog) {
        m_dialog->close();
    }
    m_dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)] {
        if (closed) {
            closed();
        }
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void UpdateWindow::showUpToDate(const QString& currentVersion, std::function<void()> closed)
{
    DialogParts parts = makeDialog(QStringLiteral("You're up to date"),
        QStringLiteral("Quillorna %1 is the newest version available.").arg(currentVersion));
    addCloseButton(parts, QStringLiteral("OK"));
    present(parts.dialog, std::move(closed));
}

void UpdateWindow::showCheckFailed(const QString& reason, std::function<void()> closed)
{
    DialogParts parts = makeDialog(QStringLiteral("Update check failed"), reason);
    addCloseButton(parts, QStringLiteral("OK"));
    present(parts.dialog, std::move(closed));
}

void UpdateWindow::showUpdateAvailable(
    const AppcastItem& update, const QString& currentVersion, std::function<void()> closed)
{
    DialogParts parts = makeDialog(QStringLiteral("Version %1 is available").arg(update.version),
        QStringLiteral("You have version %1. Download the new version from its page and install it as you "
                       "installed this one.")
            .arg(currentVersion));
    // Copied, as the handlers below run after this method has returned and `update` may be gone.
    const QUrl feed = update.feedUrl;
    UrlOpener& opener = m_opener;
    // Every link the window offers goes through here; what the feed may not name is dropped.
    const auto follow = [feed, &opener](const QUrl& link) {
        if (isOpenableUpdateLink(link, feed)) {
            opener.open(link);
        }
    };
    if (!update.description.isEmpty()) {
        auto* notes = new QTextBrowser;
        notes->setObjectName(QStringLiteral("releaseNotes"));
        // The viewer follows no link by itself; a click arrives as a signal and has to pass the
        // check in follow.
        notes->setOpenLinks(false);
        notes->setOpenExternalLinks(false);
        QObject::connect(notes, &QTextBrowser::anchorClicked, notes, follow);
        // As plain text: nothing the feed's markup names is loaded or laid out.
        notes->setPlainText(releaseNotesText(update.description));
        notes->setMinimumHeight(140);
        parts.content->addWidget(notes);
    }
    // A link that fails the check is not offered at all, rather than shown and ignored when
    // clicked.
    if (isOpenableUpdateLink(update.releaseNotesLink, feed)) {
        // Escaping keeps the address inside the attribute: "&" is written as "&amp;" and a quote
        // cannot end it. The label hands back the decoded address on a click.
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">Read the full release notes</a>")
                                    .arg(update.releaseNotesLink.toString(QUrl::FullyEncoded).toHtmlEscaped()));
        link->setObjectName(QStringLiteral("releaseNotesLink"));
        link->setOpenExternalLinks(false);
        QObject::connect(link, &QLabel::linkActivated, link, [follow](const QString& text) { follow(QUrl(text)); });
        parts.content->addWidget(link);
    }
    parts.buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
    QPushButton* download
        = parts.buttons->addButton(QStringLiteral("Open Download Page"), QDialogButtonBox::AcceptRole);
    download->setDefault(true);
    // Uses the same test as follow, so the button is not enabled for a link that would then be
    // dropped. "Later" stays available.
    download->setEnabled(isOpenableUpdateLink(update.downloadLink, feed));
    QDialog* dialog = parts.dialog;
    const QUrl downloadLink = update.downloadLink;
    QObject::connect(parts.buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog is accepted whether or not the page could be opened, and that in turn runs the
    // caller's callback.
    QObject::connect(parts.buttons, &QDialogButtonBox::accepted, dialog, [dialog, downloadLink, follow] {
        follow(downloadLink);
        dialog->accept();
    });
    present(dialog, std::move(closed));
}

}  // namespace platform
