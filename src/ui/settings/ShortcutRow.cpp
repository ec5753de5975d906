#include "ui/settings/ShortcutRow.h"

#include "ui/settings/SettingsStyle.h"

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
    m_change->setFlat(true);
    m_change->setAutoDefault(false);
    row->addWidget(m_change);
}

}  // namespace quillorna
