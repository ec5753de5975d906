/*
 * Fills the common engine section with a model row, a key block and a footer. The model choice
 * goes straight to the settings, while all work on the key is left to the block and its model.
 */
#include "ui/settings/DeepgramEngineSection.h"

#include "settings/AppSettings.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/EngineSettingsLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

DeepgramEngineSection::DeepgramEngineSection(AppSettings& settings, CloudKeyBlockModel* key, QWidget* parent)
    : EngineSection(STTEngineType::deepgram, QStringLiteral("Deepgram Streaming Transcription"), 6, parent)
{
    QVBoxLayout* layout = contentLayout();
    // The lambda holds the settings by reference, so they must outlive this section.
    addModelRow<DeepgramModel>(QStringLiteral("Model"), settings.selectedDeepgramModel(),
        [&settings](DeepgramModel model) { settings.setSelectedDeepgramModel(model); });
    // The block takes the key model over; the section keeps only a pointer to the block.
    m_keyBlock = new CloudKeyBlock(key, QStringLiteral("Deepgram"),
        QStringLiteral("Get your key at console.deepgram.com — free $200 credit on signup."), this);
    layout->addWidget(m_keyBlock);
    layout->addWidget(footer(QStringLiteral("Streams audio to Deepgram for real-time transcription. 10 languages with "
                                            "code-switching. No model download needed."),
        this));
}

}  // namespace quillorna
