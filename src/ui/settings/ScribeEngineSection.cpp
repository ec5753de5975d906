/*
 * Builds the settings section of one speech engine from top to bottom: model row, key block,
 * vocabulary checkbox and two footers. Each control starts from the stored setting, and the model
 * row and the checkbox write a change straight back through a setter, with no separate save step.
 */
#include "ui/settings/ScribeEngineSection.h"

#include "settings/AppSettings.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/EngineSettingsLabels.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

ScribeEngineSection::ScribeEngineSection(AppSettings& settings, CloudKeyBlockModel* key, QWidget* parent)
    : EngineSection(STTEngineType::elevenLabsScribe, QStringLiteral("ElevenLabs Scribe Realtime"), 6, parent)
{
    QVBoxLayout* layout = contentLayout();
    // The callback keeps a reference to the settings, as the checkbox's does below, so the
    // settings must outlive this section.
    addModelRow<ElevenLabsScribeModel>(QStringLiteral("Model"), settings.selectedElevenLabsScribeModel(),
        [&settings](ElevenLabsScribeModel model) { settings.setSelectedElevenLabsScribeModel(model); });
    // Kept in a member because keyBlock() hands it out; the other controls are not kept.
    m_keyBlock = new CloudKeyBlock(key, QStringLiteral("ElevenLabs"),
        QStringLiteral("Get your key at elevenlabs.io — Scribe v2 Realtime is ~$0.39/hr (~$0.0065/min)."), this);
    layout->addWidget(m_keyBlock);
    auto* keyterms = new QCheckBox(QStringLiteral("Bias model with Vocabulary terms (+20% cost)"), this);
    keyterms->setChecked(settings.elevenLabsScribeUseKeyterms());
    // The clicked signal comes from the user's action and not from setChecked, so filling in the
    // stored value never writes it back.
    connect(keyterms, &QCheckBox::clicked, this, [&settings](bool on) { settings.setElevenLabsScribeUseKeyterms(on); });
    layout->addWidget(keyterms);
    layout->addWidget(footer(
        QStringLiteral("When on, your Vocabulary glossary (up to 50 terms, 20 chars each) is sent to Scribe so the "
                       "model itself is biased toward those terms while transcribing — better than only fixing them "
                       "in AI cleanup afterwards. ElevenLabs adds a 20% premium to the per-minute cost when this is "
                       "enabled."),
        this));
    layout->addWidget(footer(QStringLiteral("Streams audio to ElevenLabs Scribe v2 Realtime — ~150ms latency, 90+ "
                                            "languages, no model download needed."),
        this));
}

}  // namespace quillorna
