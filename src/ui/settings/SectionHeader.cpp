/*
 * Lays out a header row with the texts stacked on the left and an optional widget at the right.
 */
#include "ui/settings/SectionHeader.h"

#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

SectionHeader::SectionHeader(
    const QString& title, const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(settingsFont(14, QFont::DemiBold));
    // Plain text shows any markup in the title as typed.
    m_title->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    // An empty string still makes a label; only an absent subtitle leaves the pointer null.
    if (subtitle) {
        m_subtitle = new QLabel(*subtitle, this);
        m_subtitle->setFont(settingsFont(12));
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        setSecondaryForeground(m_subtitle);
        texts->addWidget(m_subtitle);
    }
    // The stretch gives spare width to the texts.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    if (m_trailing != nullptr) {
        // The header now owns the widget and deletes it.
        m_trailing->setParent(this);
        row->addWidget(m_trailing, 0, Qt::AlignTop);
    }
}

}  // namespace quillorna
