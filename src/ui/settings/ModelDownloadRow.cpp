/*
 * Lays out one model's row with the pieces of all its states side by side, then shows and hides
 * them as the state changes. The constructor builds everything and hides only the error line, so
 * setLook has to be called before the row shows a single state. setSubject gives the buttons names
 * that tell this row's from another's. Clicks are only passed on as signals; the row changes its
 * look when its owner calls setLook again.
 */
#include "ui/settings/ModelDownloadRow.h"

#include "ui/settings/BusySpinner.h"
#include "ui/settings/QuietButton.h"
#include "ui/settings/RunButton.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// Wrapping is turned off so that these short texts stay on one line beside the buttons.
QLabel* rowCaption(const QString& text, QWidget* parent)
{
    QLabel* label = settingsLabel(text, settingsFont(11), parent, true);
    label->setWordWrap(false);
    return label;
}

}  // namespace

QString modelSubject(const QString& family, const QString& label)
{
    // Matches from the first opening bracket to a closing one at the very end, with the blanks
    // before it: "Small (466MB)" becomes "Small", while a label with text after the bracket is
    // kept whole.
    static const QRegularExpression size(QStringLiteral("\\s*\\(.*\\)$"));
    const QString model = QString(label).remove(size);
    // With the family "Whisper", "Small" becomes "Whisper Small" and "Whisper Small" stays as it
    // is. The comparison is case-sensitive.
    return family.isEmpty() || model.startsWith(family) ? model : family + u' ' + model;
}

ModelDownloadRow::ModelDownloadRow(const QString& label, const QString& description, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    auto* line = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(settingsLabel(label, settingsFont(13), this));
    texts->addWidget(settingsLabel(description, settingsFont(10), this, true));
    line->addLayout(texts, 1);
    line->addWidget(buildReady(), 0, Qt::AlignVCenter);
    line->addWidget(buildProgress(), 0, Qt::AlignVCenter);
    // After the ready text, or before the Download of a folder that is not the whole model,
    // so that every Download button stays at the row's end.
    m_parts.deleteButton = new QPushButton(this);
    makeQuiet(*m_parts.deleteButton);
    // The icon is drawn once, for the pixel ratio the row has while it is being built.
    m_parts.deleteButton->setIcon(QIcon(symbolPixmap(u"trash", 13, standardColors::red(), devicePixelRatioF())));
    m_parts.deleteButton->setToolTip(QStringLiteral("Delete"));
    m_parts.deleteButton->setAccessibleName(QStringLiteral("Delete"));
    line->addWidget(m_parts.deleteButton, 0, Qt::AlignVCenter);

    m_parts.download = new RunButton(QStringLiteral("Download"), this);
    // Not the default button: in the page that would look the same as the keyboard focus.
    m_parts.download->setFont(settingsFont(11));
    line->addWidget(m_parts.download, 0, Qt::AlignVCenter);
    layout->addLayout(line);

    m_parts.error = settingsLabel(QString(), settingsFont(11), this);
    setTextColor(m_parts.error, standardColors::red());
    // A hidden label takes no room in the layout, so a row without an error has no gap below it.
    m_parts.error->hide();
    layout->addWidget(m_parts.error);

    connect(m_parts.download, &QPushButton::clicked, this, &ModelDownloadRow::downloadClicked);
    connect(m_parts.deleteButton, &QPushButton::clicked, this, &ModelDownloadRow::deleteClicked);
}

// Fills in the ready parts and returns their container, so that setLook can show or hide check
// mark and text together.
QWidget* ModelDownloadRow::buildReady()
{
    m_parts.ready = new QWidget(this);
    auto* ready = new QHBoxLayout(m_parts.ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(4);
    auto* check = new QLabel(m_parts.ready);
    check->setPixmap(symbolPixmap(u"checkmark.circle.fill", 13, standardColors::green(), devicePixelRatioF()));
    ready->addWidget(check);
    m_parts.readyText = rowCaption(QString(), m_parts.ready);
    ready->addWidget(m_parts.readyText);
    return m_parts.ready;
}

// Spinner, texts and Cancel share one container, so hiding it also takes Cancel off the row.
QWidget* ModelDownloadRow::buildProgress()
{
    m_parts.progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_parts.progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    m_parts.spinner = new BusySpinner(14, m_parts.progress);
    progress->addWidget(m_parts.spinner);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(rowCaption(QStringLiteral("Downloading & compiling..."), m_parts.progress));
    m_parts.elapsed = rowCaption(QString(), m_parts.progress);
    m_parts.elapsed->setFont(settingsFont(10));
    texts->addWidget(m_parts.elapsed);
    progress->addLayout(texts);
    m_parts.cancel = new QPushButton(QStringLiteral("Cancel"), m_parts.progress);
    m_parts.cancel->setFont(settingsFont(11));
    progress->addWidget(m_parts.cancel, 0, Qt::AlignVCenter);
    connect(m_parts.cancel, &QPushButton::clicked, this, &ModelDownloadRow::cancelClicked);
    return m_parts.progress;
}

void ModelDownloadRow::setSubject(const QString& subject)
{
    m_parts.download->setAccessibleName(QStringLiteral("Download ") + subject);
    m_parts.deleteButton->setAccessibleName(QStringLiteral("Delete ") + subject);
    m_parts.deleteButton->setToolTip(QStringLiteral("Delete ") + subject);
    m_parts.cancel->setAccessibleName(QStringLiteral("Cancel download of ") + subject);
}

// Applies a whole look at once. Visibility and the enabled state are set before the focus is
// settled, because keepFocusInRow chooses by both.
void ModelDownloadRow::setLook(const Look& look)
{
    const bool ready = look.state == DownloadRowState::ready;
    const bool downloading = look.state == DownloadRowState::downloading;
    // The button pressed goes while its download runs: the keyboard stays in this row rather
    // than passing to the next model's button.
    QWidget* focused = window()->focusWidget();
    // Read before anything is hidden: hiding the focused button makes Qt move the focus on, and
    // afterwards nothing would tell that it had been here.
    const bool rowHadFocus = focused == m_parts.download || focused == m_parts.cancel;
    m_parts.ready->setVisible(ready);
    m_parts.progress->setVisible(downloading);
    m_parts.spinner->setSpinning(downloading);
    const bool damaged = look.state == DownloadRowState::damaged;
    // A damaged model shows Download and Delete together, a missing one Download alone, a ready
    // one Delete alone.
    m_parts.download->setVisible(look.state == DownloadRowState::notDownloaded || damaged);
    m_parts.deleteButton->setVisible(ready || damaged);
    m_parts.download->setEnabled(look.canDownload);
    if (rowHadFocus) {
        keepFocusInRow();
    }
    if (ready) {
        m_parts.readyText->setText(look.readyText);
    }
    if (downloading) {
        m_parts.elapsed->setText(look.elapsedText);
    }
    m_parts.error->setText(look.error.value_or(QString()));
    m_parts.error->setVisible(look.error.has_value());
}

void ModelDownloadRow::keepFocusInRow()
{
    QWidget* focused = window()->focusWidget();
    // The focus is looked up anew, as hiding may have moved it. A button that kept it and still
    // shows needs no change.
    if ((focused == m_parts.download || focused == m_parts.cancel) && focused->isVisibleTo(this)) {
        return;
    }
    // Cancel stands where Download stood while the download runs; Download or Delete where
    // Cancel stood once it has ended.
    for (QPushButton* button : {m_parts.cancel, m_parts.download, m_parts.deleteButton}) {
        // Visibility is asked relative to the row, so the answer holds even while the page around
        // it is hidden. A disabled button cannot take the focus and is passed over; if none
        // qualifies, the focus stays where Qt put it.
        if (button->isVisibleTo(this) && button->isEnabled()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace quillorna
