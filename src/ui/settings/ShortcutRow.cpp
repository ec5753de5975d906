#include "ui/settings/ShortcutRow.h"

#include "platform/ColourContrast.h"
#include "settings/Palette.h"
#include "ui/settings/PaletteFollower.h"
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
    followPalette(m_chip, [this] { showShortcut(m_shortcut, m_recording); });
}

void ShortcutRow::showShortcut(const QString& shortcut, bool recording)
{
    m_shortcut = shortcut;
    m_recording = recording;
    if (recording) {
        m_chip->setText(recordingPrompt());
        QColor background = standardColors::orange();
        background.setAlphaF(0.10f);
        // The orange itself is too light to read on its own tint; the text takes a shade of
        // it that reads on this scheme.
        // The row's own colours: the chip's style sheet keeps the palette it was polished with.
        const QColor window = palette().color(QPalette::Window);
        const QColor text = platform::readableOn(standardColors::orange(),
            {platform::over(background, window),
                platform::over(background, platform::over(Palette::surfaceSecondary(), window))});
        m_chip->setStyleSheet(shortcutChipStyle(text, background));
    } else {
        m_chip->setText(shortcut);
        m_chip->setStyleSheet(shortcutChipStyle());
    }
    m_change->setText(recording ? QStringLiteral("Cancel") : QStringLiteral("Change"));
    // Named for what it acts on: a page holds other Change and Cancel buttons.
    m_change->setAccessibleName(
        recording ? QStringLiteral("Cancel shortcut recording") : QStringLiteral("Change shortcut"));
}

}  // namespace quillorna
