#pragma once

#include "ui/settings/EngineSection.h"

namespace quillorna {

class AppSettings;
class CloudKeyBlock;
class CloudKeyBlockModel;

// The Deepgram section of the engine page: the model and the Deepgram key, entered and
// tested here.
class DeepgramEngineSection : public EngineSection
{
public:
    // Takes the key model over.
    DeepgramEngineSection(AppSettings& settings, CloudKeyBlockModel* key, QWidget* parent);

    CloudKeyBlock* keyBlock() const { return m_keyBlock; }

private:
    CloudKeyBlock* m_keyBlock = nullptr;
};

}  // namespace quillorna
