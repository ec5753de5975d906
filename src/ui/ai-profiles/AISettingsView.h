#pragma once

#include <QScrollArea>

class QLabel;
class QSlider;

namespace quillorna {

class AISettingsModel;
class AppSettings;
class ApiKeySection;
class ConnectionTestSection;
class DeepLKeySection;
class ModelSection;
class ProviderSection;
class VocabularyCard;
struct KeyServices;

// The AI & Language page: provider, key, model, connection test, translation wait,
// vocabulary, DeepL key and how it all fits together, in cards down a scrolling column.
// It is built anew on each visit (and reads the stored keys then) and redraws in place
// whenever the language-model service or a setting it shows changes.
class AISettingsView : public QScrollArea
{
    Q_OBJECT

public:
    AISettingsView(const KeyServices& services, AppSettings& settings, QWidget* parent = nullptr);

    AISettingsModel& model() const { return *m_model; }
    ProviderSection* providerSection() const { return m_provider; }
    QWidget* localSetupSection() const { return m_localSetup; }
    ApiKeySection* apiKeySection() const { return m_apiKey; }
    ModelSection* modelSection() const { return m_modelSection; }
    ConnectionTestSection* connectionTestSection() const { return m_connectionTest; }
    QSlider* stopWaitSlider() const { return m_stopWaitSlider; }
    QLabel* stopWaitValue() const { return m_stopWaitValue; }
    VocabularyCard* vocabularyCard() const { return m_vocabulary; }
    DeepLKeySection* deepLSection() const { return m_deepL; }
    QLabel* howItWorksProviderStep() const { return m_howItWorksStep; }

private:
    QWidget* buildStopWaitSection(QWidget* parent);
    QWidget* buildHowItWorks(QWidget* parent);
    void refresh();

    AISettingsModel* m_model;
    ProviderSection* m_provider = nullptr;
    QWidget* m_localSetup = nullptr;
    ApiKeySection* m_apiKey = nullptr;
    ModelSection* m_modelSection = nullptr;
    ConnectionTestSection* m_connectionTest = nullptr;
    QSlider* m_stopWaitSlider = nullptr;
    QLabel* m_stopWaitValue = nullptr;
    VocabularyCard* m_vocabulary = nullptr;
    DeepLKeySection* m_deepL = nullptr;
    QLabel* m_howItWorksStep = nullptr;
};

// The page of the "AI & Language" tab, on the program's own services.
class AILanguageSettingsView : public AISettingsView
{
    Q_OBJECT

public:
    explicit AILanguageSettingsView(AppSettings& settings, QWidget* parent = nullptr);
};

}  // namespace quillorna
