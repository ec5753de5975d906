#pragma once

#include "ui/settings/EngineSection.h"

namespace quillorna {

class AppSettings;
class CloudKeyBlock;
class CloudKeyBlockModel;

// The ElevenLabs Scribe section of the engine page: the model, the ElevenLabs key, entered
// and tested here, and whether the vocabulary is sent as key terms.
class ScribeEngineSection : public EngineSection
{
public:
    // Takes the key model over.
    ScribeEngineSection(AppSettings& settings, CloudKeyBlockModel* key, QWidget* parent);

    CloudKeyBlock* keyBlock() const { return m_keyBlock; }

private:
    CloudKeyBlock* m_keyBlock = nullptr;
};

}  // namespace quillorna
