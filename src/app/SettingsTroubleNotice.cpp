/*
 * Turns a report of trouble with the settings storage into a warning box. A pure lookup picks
 * title, text and details by the kind of trouble, and tell() puts them into the box. The
 * constructor sets what stays the same for every kind and then calls tell() itself, so a new
 * notice and a reused one get their words the same way.
 */
#include "app/SettingsTroubleNotice.h"

#include "platform/UserDefaults.h"

#include <QDir>

namespace quillorna {
namespace {

// The parts land in the window title, the main text and the informative text under it, in that
// order.
struct Wording {
    QString title;
    QString text;
    QString details;
};

// Each template gets a single arg() call, so a percent sign inside the reason or the path is not
// taken for another placeholder.
Wording wordingFor(const platform::StorageTrouble& trouble)
{
    const QString path = QDir::toNativeSeparators(trouble.path);
    switch (trouble.kind) {
    case platform::StorageTrouble::Kind::setAside:
        return {QStringLiteral("Settings Set Aside"),
            QStringLiteral("Quillorna could not read its settings file (%1), so it started with fresh settings.")
                .arg(trouble.reason),
            QStringLiteral("Nothing was lost: the old file was kept as\n%1").arg(path)};
    case platform::StorageTrouble::Kind::unreadable:
        return {QStringLiteral("Settings Could Not Be Read"),
            QStringLiteral("Quillorna could not read its settings file (%1), so it started with fresh settings.")
                .arg(trouble.reason),
            QStringLiteral("The file could not be moved aside either; it is still at\n%1").arg(path)};
    case platform::StorageTrouble::Kind::leftUnread:
        return {QStringLiteral("Settings Could Not Be Read"),
            QStringLiteral("Quillorna could not read its settings file (%1), so it started with fresh settings.")
                .arg(trouble.reason),
            QStringLiteral("The file was left as it is, and changes you make now are not saved over it. Quit and "
                           "start Quillorna again once it can be read:\n%1")
                .arg(path)};
    case platform::StorageTrouble::Kind::cannotWrite:
        return {QStringLiteral("Settings Cannot Be Saved"),
            QStringLiteral("Quillorna cannot save its settings (%1). Changes you make now are lost when it quits.")
                .arg(trouble.reason),
            QStringLiteral("Make this folder writable for your user, or free space on its disk, then start "
                           "Quillorna again:\n%1")
                .arg(path)};
    // Here the reason fills the place of the entries in the sentence, and the path may be empty.
    // With an empty path the details shrink to "They are kept as they are.", since there is no
    // file to point to.
    case platform::StorageTrouble::Kind::entriesUnreadable:
        return {QStringLiteral("Some Settings Could Not Be Read"),
            QStringLiteral("Quillorna could not read some entries of its settings, so they are not shown: %1.")
                .arg(trouble.reason),
            path.isEmpty() ? QStringLiteral("They are kept as they are.")
                           : QStringLiteral("Nothing was lost: they are kept as they are in\n%1\nMend them there "
                                            "while Quillorna is not running.")
                                 .arg(path)};
    }
    // Reached only by a kind without a case above; the notice would then have no words, so a new
    // kind needs its own case.
    return {};
}

}  // namespace

SettingsTroubleNotice::SettingsTroubleNotice(const platform::StorageTrouble& trouble, QWidget* parent)
    : QMessageBox(parent)
    , m_kind(trouble.kind)
{
    setIcon(QMessageBox::Warning);
    // Reasons and paths are shown literally; with automatic detection, one that looks like markup
    // could be rendered as rich text.
    setTextFormat(Qt::PlainText);
    // The path can be selected and copied into a file manager or a terminal.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setStandardButtons(QMessageBox::Ok);
    setWindowModality(Qt::NonModal);
    tell(trouble);
}

void SettingsTroubleNotice::tell(const platform::StorageTrouble& trouble)
{
    // Kept in step with the words, so that kind() names the trouble now shown when a caller looks
    // for an open notice to reuse.
    m_kind = trouble.kind;
    const Wording wording = wordingFor(trouble);
    setWindowTitle(wording.title);
    setText(wording.text);
    setInformativeText(wording.details);
}

}  // namespace quillorna
