#include "ui/settings/EngineSection.h"

#include "engines/EngineAvailability.h"
#include "ui/settings/ControlCaption.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/PaletteFollower.h"
#include "ui/settings/StandardColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

EngineSection::EngineSection(STTEngineType engine, const QString& title, int spacing, QWidget* parent)
    : SettingsCard(nullptr, parent)
    , m_engine(engine)
{
    contentLayout()->setSpacing(spacing);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = sectionTitle(title, header);
    titleLabel->setWordWrap(false);
    row->addWidget(titleLabel, 1);
    m_badge = new QLabel(header);
    m_badge->setFont(settingsFont(10));
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The inactive badge is drawn in the scheme's placeholder colour: a switch redraws it.
    followPalette(m_badge, [this] { showBadge(m_active); });
    contentLayout()->addWidget(header);
}

void EngineSection::addPickerRow(const QString& title, QComboBox* picker)
{
    auto* row = new QHBoxLayout;
    QLabel* caption = settingsLabel(title, settingsFont(13), this);
    row->addWidget(caption);
    picker->setParent(this);
    captionControl(*caption, *picker);
    row->addWidget(picker, 1);
    contentLayout()->addLayout(row);
}

void EngineSection::showBadge(bool active)
{
    m_active = active;
    m_badge->setText(EngineSettingsModel::badgeText(m_engine, active));
    const QColor activeTint
        = transcriptionUnavailableReason(m_engine) ? standardColors::orange() : standardColors::green();
    const QColor tint = active ? activeTint : palette().color(QPalette::PlaceholderText);
    // The inactive badge is outlined rather than filled: its dimmed text stands on the card
    // itself, where it reads well in either scheme.
    const QString capsule = active
        ? QStringLiteral("background: rgba(%1, %2, %3, 0.2); border: 1px solid transparent;")
        : QStringLiteral("background: transparent; border: 1px solid rgba(%1, %2, %3, 0.45);");
    const QString look
        = QStringLiteral("QLabel { color: %1; %2 border-radius: 7px; padding: 0px 5px; font-weight: %3; }")
              .arg(tint.name(), capsule.arg(tint.red()).arg(tint.green()).arg(tint.blue()))
              .arg(active ? 600 : 400);
    // A style sheet set anew polishes the label anew, even when it is the same.
    if (m_badge->styleSheet() != look) {
        m_badge->setStyleSheet(look);
    }
}

}  // namespace quillorna
