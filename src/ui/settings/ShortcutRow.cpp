#include "ui/settings/ShortcutRow.h"

#include "ui/settings/QuietButton.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillorna {

ShortcutRow::ShortcutRow(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Shortcut:")));
    row->addStretch(1);
    m_chip = new QLabel;
    m_chip->setTextFormat(Qt::PlainText);
    m_chip->setFont(settingsMonospaceFont(13));
    row->addWidget(m_chip);
    m_change = new QPushButton;
    makeQuiet(*m_change);
    m_change->setAutoDefault(false);
    row->addWidget(m_change);
}

void ShortcutRow::showShortcut(const QString& shortcut, bool recording)
{
    if (recording) {
        m_chip->setText(recordingPrompt());
        QColor background = standardColors::orange();
        background.setAlphaF(0.10f);
        m_chip->setStyleSheet(shortcutChipStyle(standardColors::orange(), background));
    } else {
        m_chip->setText(shortcut);
        m_chip->setStyleSheet(shortcutChipStyle());
    }
    m_change->setText(recording ? QStringLiteral("Cancel") : QStringLiteral("Change"));
}

}  // namespace quillorna
