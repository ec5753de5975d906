#pragma once

#include "ui/settings/SettingsCard.h"

#include <optional>

class QButtonGroup;
class QLabel;

namespace quillorna {

class AppSettings;
class EngineSettingsModel;

// The banner at the top of the engine page: which engine is the active default, and why it
// cannot transcribe when this build cannot run it.
class ActiveEngineBanner : public SettingsCard
{
public:
    explicit ActiveEngineBanner(QWidget* parent);

    QLabel* engineLabel() const { return m_engine; }
    // Hidden when the engine can transcribe.
    QLabel* problemLabel() const { return m_problem; }
    void showEngine(const QString& engine, const std::optional<QString>& problem);

private:
    QLabel* m_seal = nullptr;
    QLabel* m_engine = nullptr;
    QLabel* m_problem = nullptr;
};

// The engine page's choice of the global default engine: one radio button per engine, in
// the order of the engine types, each click stored at once.
class DefaultEngineChoice : public SettingsCard
{
public:
    DefaultEngineChoice(AppSettings& settings, QWidget* parent);

    QButtonGroup* group() const { return m_group; }
    // The button of the engine `model` says is active, checked.
    void showActive(const EngineSettingsModel& model);

private:
    QButtonGroup* m_group = nullptr;
};

}  // namespace quillorna
