/*
 * Connects the platform's speech recognition interface to PocketSphinx. PocketSphinxRecognition
 * looks up the model for a locale and makes a recognizer from it; all its recognizers share one
 * pool of decoders. loadModel() fills that pool in the background, and recognitionTask() passes
 * the same pool to the task, which can then start without loading.
 */
#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"

#include "platform/BackgroundWork.h"
#include "platform/linux/pocketsphinx/PocketSphinxDecoders.h"
#include "platform/linux/pocketsphinx/PocketSphinxTask.h"

namespace platform {

// Built on first use and kept until the program exits, so its callers share the pool of loaded
// decoders.
SpeechRecognition& SpeechRecognition::system()
{
    static pocketsphinx::PocketSphinxRecognition recognition;
    return recognition;
}

namespace pocketsphinx {
namespace {

class PocketSphinxRecognizer final : public SpeechRecognizer
{
public:
    PocketSphinxRecognizer(QLocale locale, PocketSphinxModel model, std::shared_ptr<PocketSphinxDecoders> decoders)
        : m_locale(std::move(locale))
        , m_model(std::move(model))
        , m_decoders(std::move(decoders))
    {
    }

    QLocale locale() const override { return m_locale; }
    // Looks at the disk on each call, so a model removed after the recognizer was made is noticed.
    bool isAvailable() const override { return m_model.isComplete(); }
    bool supportsOnDeviceRecognition() const override { return true; }

    QCoro::Task<bool> loadModel() override
    {
        if (!isAvailable()) {
            co_return false;
        }
        // Shared between the coroutine and the background work, which writes it before the
        // co_await resumes. The work holds its own copies of the pool and the model, so it does
        // not depend on this recognizer staying alive.
        auto loaded = std::make_shared<bool>(false);
        // Named, as are all temporaries of a co_await here: g++ 12 destroys them twice.
        std::function<void()> load
            = [decoders = m_decoders, model = m_model, loaded] { *loaded = decoders->preload(model); };
        co_await runInBackground(std::move(load));
        co_return *loaded;
    }

    std::unique_ptr<SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<SpeechAudioBufferRecognitionRequest> request, SpeechRecognitionResultHandler handler) override
    {
        return startPocketSphinxTask(m_model, m_decoders, std::move(request), std::move(handler));
    }

private:
    QLocale m_locale;
    PocketSphinxModel m_model;
    std::shared_ptr<PocketSphinxDecoders> m_decoders;
};

}  // namespace

// The pool is held by shared_ptr because recognizers and their background work may outlive this
// object.
PocketSphinxRecognition::PocketSphinxRecognition(QString modelRoot)
    : m_models(std::move(modelRoot))
    , m_decoders(std::make_shared<PocketSphinxDecoders>())
{
}

PocketSphinxRecognition::~PocketSphinxRecognition() = default;

QCoro::Task<SpeechAuthorizationStatus> PocketSphinxRecognition::requestAuthorization()
{
    // Recognition never leaves the machine, so the desktop has nothing to ask the user.
    co_return SpeechAuthorizationStatus::authorized;
}

// Returns null when no installed model fits the language, so callers must check before use.
std::shared_ptr<SpeechRecognizer> PocketSphinxRecognition::makeRecognizer(const QLocale& locale)
{
    auto model = m_models.modelFor(locale);
    if (!model) {
        return nullptr;
    }
    return std::make_shared<PocketSphinxRecognizer>(locale, std::move(*model), m_decoders);
}

std::shared_ptr<SpeechRecognizer> PocketSphinxRecognition::makeDefaultRecognizer()
{
    // The default locale is the system's unless the program chose another.
    return makeRecognizer(QLocale());
}

}  // namespace pocketsphinx
}  // namespace platform
