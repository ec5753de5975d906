/*
 * Works out the captions, notes and choices of the profile editor and writes its fields. It stores
 * no results: the getters read the profile through the binding and, where needed, the global
 * engine and the DeepL key, so the view must ask again after a change. The setters go through
 * `write` and touch one field each. Once the profile is removed, the getters fall back to defaults
 * and the setters write nothing.
 */
#include "ui/ai-profiles/ProfileDetailModel.h"

#include "pipeline/DictationCollaborators.h"
#include "pipeline/EngineChoice.h"
#include "pipeline/LanguageLists.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace quillorna {

ProfileDetailModel::ProfileDetailModel(ProfileBinding binding, const TextTranslator& translator)
    : m_binding(std::move(binding))
    , m_translator(translator)
{
}

// Answers true for every change, so the list is stored even when the value is the same.
void ProfileDetailModel::write(const std::function<void(Profile&)>& change) const
{
    m_binding.update([&](Profile& profile) {
        change(profile);
        return true;
    });
}

STTEngineType ProfileDetailModel::effectiveEngine() const
{
    return effectiveEngineType(profile(), m_binding.settings().selectedEngine());
}

QString ProfileDetailModel::engineChoice() const
{
    const std::optional<Profile> current = profile();
    return current && current->engineOverride ? rawValue(*current->engineOverride) : QStringLiteral("global");
}

void ProfileDetailModel::setEngineChoice(const QString& choice) const
{
    // A text that names no engine gives an empty optional, which is how "global" clears the
    // override.
    write([&](Profile& profile) { profile.engineOverride = fromRawValue<STTEngineType>(choice); });
}

QString ProfileDetailModel::globalEngineRowText() const
{
    return QStringLiteral("Use global setting (") + displayName(m_binding.settings().selectedEngine()) + u')';
}

QString ProfileDetailModel::overrideCaption() const
{
    const std::optional<Profile> current = profile();
    if (!current || !current->engineOverride) {
        return {};
    }
    return QStringLiteral("This profile will use ") + displayName(*current->engineOverride)
        + QStringLiteral(" regardless of the global engine setting.");
}

QString ProfileDetailModel::inputLanguageCaption() const
{
    const QString code = profile() ? profile()->inputLanguageCode : QStringLiteral("auto");
    if (code == u"auto") {
        return QStringLiteral("The speech engine will auto-detect your language. Set a specific language for better "
                              "accuracy on short dictations.");
    }
    return QStringLiteral("Speech engine and AI will expect ") + spokenLanguageName(code)
        + QStringLiteral(". This improves accuracy, especially for short phrases.");
}

bool ProfileDetailModel::hasDeepLKey() const
{
    return m_translator.knowsDeepLKey();
}

// The order of the checks matters. `auto` ends first, since it is no language to look up; a
// language that needs the language model comes next, and only then does the key decide. So such a
// language gets the warning with or without a DeepL key, while the others get the success text
// with a key and the hint without one. A missing profile counts as `en`.
std::optional<ProfileDetailModel::TranslationPath> ProfileDetailModel::translationPath() const
{
    const QString code = profile() ? profile()->outputLanguageCode : QStringLiteral("en");
    if (code == u"auto") {
        return TranslationPath {
            QStringLiteral("Text will be output in the same language you speak. No translation."), PathTone::secondary};
    }
    const std::optional<LanguageEntry> entry = languageEntry(code);
    if (!entry) {
        return std::nullopt;
    }
    if (!entry->translatableWithoutLanguageModel) {
        return TranslationPath {QStringLiteral("This language requires AI post-processing — enable it below and "
                                               "configure an API key in the AI & Language tab."),
            PathTone::warning};
    }
    if (hasDeepLKey()) {
        return TranslationPath {
            QStringLiteral("Translation uses DeepL (your key is configured in the AI & Language tab). Fast, "
                           "high quality, works on any Linux desktop."),
            PathTone::success};
    }
    return TranslationPath {
        QStringLiteral("Linux has no built-in translation. Add a DeepL API key in the AI & Language tab to "
                       "translate without AI post-processing."),
        PathTone::secondary};
}

// `auto` and `en` have no line, while `de`, say, has one. A missing profile counts as `en` and so
// has none.
bool ProfileDetailModel::showsBackendLine() const
{
    const QString code = profile() ? profile()->outputLanguageCode : QStringLiteral("en");
    return code != u"auto" && code != u"en";
}

// Live translation wins over a DeepL key, but needs both the realtime engine, by override or
// globally, and the profile's own switch. With the switch on and another engine, the answer falls
// to DeepL or none.
ProfileDetailModel::Backend ProfileDetailModel::translationBackend() const
{
    const bool deepL = hasDeepLKey();
    const std::optional<Profile> current = profile();
    if (effectiveEngine() == STTEngineType::openAIRealtime && current && current->translateNatively) {
        return {true, QStringLiteral("OpenAI Realtime (live)")};
    }
    if (deepL) {
        return {true, QStringLiteral("DeepL")};
    }
    // Nothing translates: the text is delivered as spoken.
    return {false, QStringLiteral("None (delivered as spoken)")};
}

bool ProfileDetailModel::showsLiveTranslationToggle() const
{
    return effectiveEngine() == STTEngineType::openAIRealtime;
}

bool ProfileDetailModel::showsDefaultProfileNote() const
{
    const std::optional<Profile> current = profile();
    return current && current->detectionRules.isEmpty();
}

// An empty rule list is ruled out first, since all_of is true for it and showsDefaultProfileNote
// covers that case. Two rules of which one has an application give false; two without any give
// true.
bool ProfileDetailModel::showsNoApplicationWarning() const
{
    const std::optional<Profile> current = profile();
    return current && !current->detectionRules.isEmpty()
        && std::all_of(current->detectionRules.cbegin(), current->detectionRules.cend(),
            [](const DetectionRule& rule) { return rule.appBundleIdentifier.isEmpty(); });
}

void ProfileDetailModel::setName(const QString& name) const
{
    write([&](Profile& profile) { profile.name = name; });
}

// The new rule gets only an id of its own; the application is left to be filled in. As a profile's
// first rule it also ends the default-profile note.
void ProfileDetailModel::addApp() const
{
    write([](Profile& profile) {
        DetectionRule rule;
        rule.id = QUuid::createUuid();
        profile.detectionRules.append(rule);
    });
}

void ProfileDetailModel::setInputLanguage(const QString& code) const
{
    write([&](Profile& profile) { profile.inputLanguageCode = code; });
}

void ProfileDetailModel::setOutputLanguage(const QString& code) const
{
    write([&](Profile& profile) { profile.outputLanguageCode = code; });
}

void ProfileDetailModel::setTranslateNatively(bool on) const
{
    write([&](Profile& profile) { profile.translateNatively = on; });
}

// Changes only this switch: the languages and the live translation setting stay as they are.
void ProfileDetailModel::setAIPostProcessing(bool on) const
{
    write([&](Profile& profile) { profile.aiPostProcessing = on; });
}

}  // namespace quillorna
