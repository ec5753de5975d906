#pragma once

#include "settings/EngineChoices.h"
#include "ui/ai-profiles/ProfileBinding.h"

#include <QString>

#include <optional>

namespace quillorna {

class TextTranslator;

// What the profile editor shows besides its fields, worked out afresh from the profile,
// the settings and the DeepL key at each call, and the editor's own writes.
class ProfileDetailModel
{
public:
    ProfileDetailModel(ProfileBinding binding, const TextTranslator& translator);

    const ProfileBinding& binding() const { return m_binding; }
    std::optional<Profile> profile() const { return m_binding.profile(); }

    // The profile's engine override, else the global engine.
    STTEngineType effectiveEngine() const;
    // "global" for no override, else the override's raw value.
    QString engineChoice() const;
    // One write, also of an unchanged value; an unknown choice removes the override.
    void setEngineChoice(const QString& choice) const;
    QString globalEngineRowText() const;
    // Empty without an override.
    QString overrideCaption() const;

    QString inputLanguageCaption() const;

    enum class PathTone { secondary, success, warning };
    struct TranslationPath {
        QString text;
        PathTone tone = PathTone::secondary;
    };
    // Nothing for an output language the list does not know.
    std::optional<TranslationPath> translationPath() const;
    bool showsBackendLine() const;
    struct Backend {
        bool configured = false;
        QString label;
    };
    Backend translationBackend() const;
    bool showsLiveTranslationToggle() const;

    bool showsDefaultProfileNote() const;
    // A profile whose every rule still lacks an application is never chosen.
    bool showsNoApplicationWarning() const;

    void setName(const QString& name) const;
    void addApp() const;
    void setInputLanguage(const QString& code) const;
    void setOutputLanguage(const QString& code) const;
    void setTranslateNatively(bool on) const;
    void setAIPostProcessing(bool on) const;

private:
    void write(const std::function<void(Profile&)>& change) const;
    bool hasDeepLKey() const;

    ProfileBinding m_binding;
    const TextTranslator& m_translator;
};

}  // namespace quillorna
