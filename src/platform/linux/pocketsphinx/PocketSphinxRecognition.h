#pragma once

#include "platform/SpeechRecognition.h"
#include "platform/linux/pocketsphinx/PocketSphinxModels.h"

#include <memory>

namespace platform::pocketsphinx {

class PocketSphinxDecoders;

// Offline recognition with PocketSphinx. A language is recognized where its model is
// installed (Debian ships US English); there is no permission to ask for.
class PocketSphinxRecognition final : public SpeechRecognition
{
public:
    explicit PocketSphinxRecognition(QString modelRoot = PocketSphinxModels::defaultRoot());
    ~PocketSphinxRecognition() override;

    QCoro::Task<SpeechAuthorizationStatus> requestAuthorization() override;
    std::shared_ptr<SpeechRecognizer> makeRecognizer(const QLocale& locale) override;
    std::shared_ptr<SpeechRecognizer> makeDefaultRecognizer() override;

private:
    PocketSphinxModels m_models;
    std::shared_ptr<PocketSphinxDecoders> m_decoders;
};

}  // namespace platform::pocketsphinx
