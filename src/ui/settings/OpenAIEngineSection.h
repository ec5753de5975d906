#pragma once

#include "ui/settings/EngineSection.h"

#include <optional>

namespace quillorna {

class AppSettings;

// The OpenAI Realtime section of the engine page: the quality mode, and whether the key the
// OpenAI engines use is there (it is entered on the AI & Language page).
class OpenAIEngineSection : public EngineSection
{
public:
    OpenAIEngineSection(AppSettings& settings, QWidget* parent);

    QLabel* keyLine() const { return m_keyLine; }
    // `keyed` as the latest reading of the key found, none before the first; `line` says it.
    void showKey(std::optional<bool> keyed, const QString& line);

private:
    QLabel* m_keyLine = nullptr;
    QLabel* m_keyIcon = nullptr;
};

}  // namespace quillorna
