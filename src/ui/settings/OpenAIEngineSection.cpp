/*
 * Shows a model choice that is written straight to the settings, and a line with an icon telling
 * whether a key is there. The section never looks for the key itself: the caller passes each
 * reading to showKey(), which may come any number of times. Until the first one the line is empty.
 */
#include "ui/settings/OpenAIEngineSection.h"

#include "settings/AppSettings.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

OpenAIEngineSection::OpenAIEngineSection(AppSettings& settings, QWidget* parent)
    : EngineSection(STTEngineType::openAIRealtime, QStringLiteral("OpenAI Realtime Transcription"), 6, parent)
{
    QVBoxLayout* layout = contentLayout();
    // The callback holds `settings` by reference, so the settings must outlive this section.
    addModelRow<OpenAIRealtimeModel>(QStringLiteral("Quality Mode"), settings.selectedOpenAIRealtimeModel(),
        [&settings](OpenAIRealtimeModel model) { settings.setSelectedOpenAIRealtimeModel(model); });
    auto* keyRow = new QHBoxLayout;
    m_keyIcon = new QLabel(this);
    keyRow->addWidget(m_keyIcon);
    m_keyLine = settingsLabel(QString(), settingsFont(11), this);
    // Keeps its place while the keyring is asked.
    m_keyLine->setMinimumHeight(m_keyLine->fontMetrics().height());
    keyRow->addWidget(m_keyLine, 1);
    layout->addLayout(keyRow);
    layout->addWidget(footer(QStringLiteral("Streams audio to OpenAI for real-time transcription. Auto-detects "
                                            "language. No model download needed. Requires internet connection."),
        this));
}

// Three cases: true gives a green check, false an orange triangle, and no value hides the icon and
// shows `line` alone.
void OpenAIEngineSection::showKey(std::optional<bool> keyed, const QString& line)
{
    // Nothing until the keyring has answered, rather than a guess.
    m_keyIcon->setVisible(keyed.has_value());
    m_keyLine->setText(line);
    // Leaves before the colouring, so the line keeps the colour of the last answer, if there was
    // one.
    if (!keyed) {
        return;
    }
    const QColor keyColor = *keyed ? standardColors::green() : standardColors::orange();
    setTextColor(m_keyLine, keyColor);
    m_keyIcon->setPixmap(symbolPixmap(
        *keyed ? u"checkmark.circle.fill" : u"exclamationmark.triangle.fill", 13, keyColor, devicePixelRatioF()));
}

}  // namespace quillorna
