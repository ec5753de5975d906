#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/EngineSettingsModel.h"

#include "platform/Published.h"

#include <QScrollArea>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;

namespace quillorna {

class CloudKeyBlockModel;
class CloudKeyBlock;
class KeychainProvider;

// The microphone, the default engine with its banner, the cloud engines' models and keys,
// and a comparison of the engines. Showing the page writes no setting.
class EngineSettingsView : public QScrollArea
{
    Q_OBJECT

public:
    struct Services {
        EngineSettingsModel::DeviceLister listDevices;
        const KeychainProvider& openAIKey;
        CloudKeyBlockModel* deepgramKey;
        CloudKeyBlockModel* scribeKey;
    };

    // Takes the two key models over.
    EngineSettingsView(AppSettings& settings, Services services, QWidget* parent = nullptr);
    ~EngineSettingsView() override;

    const EngineSettingsModel& model() const { return m_model; }
    QComboBox* devicePicker() const { return m_devicePicker; }
    QButtonGroup* engineGroup() const { return m_engineGroup; }
    QLabel* bannerEngineLabel() const { return m_bannerEngine; }
    // The badge of each engine that has a section, by engine.
    QLabel* badge(STTEngineType engine) const;
    QLabel* openAIKeyLineLabel() const { return m_openAIKeyLine; }
    CloudKeyBlock* deepgramKeyBlock() const { return m_deepgramBlock; }
    CloudKeyBlock* scribeKeyBlock() const { return m_scribeBlock; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMicrophone();
    QWidget* buildBanner();
    QWidget* buildDefaultEngine();
    QWidget* buildOpenAI();
    QWidget* buildDeepgram(CloudKeyBlockModel* key);
    QWidget* buildScribe(CloudKeyBlockModel* key);
    QWidget* buildComparison();
    QWidget* engineHeader(const QString& title, STTEngineType engine, QWidget* parent);
    void fillDevices();
    void scheduleRefresh();

    AppSettings& m_settings;
    EngineSettingsModel m_model;
    QComboBox* m_devicePicker = nullptr;
    QLabel* m_bannerEngine = nullptr;
    QButtonGroup* m_engineGroup = nullptr;
    QList<std::pair<STTEngineType, QLabel*>> m_badges;
    QComboBox* m_openAIModel = nullptr;
    QLabel* m_openAIDescription = nullptr;
    QLabel* m_openAIKeyLine = nullptr;
    QLabel* m_openAIKeyIcon = nullptr;
    QComboBox* m_deepgramModel = nullptr;
    QLabel* m_deepgramDescription = nullptr;
    CloudKeyBlock* m_deepgramBlock = nullptr;
    CloudKeyBlock* m_scribeBlock = nullptr;
    bool m_refreshPending = false;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
