#pragma once

#include "platform/UserDefaults.h"

#include <map>
#include <mutex>

namespace platform {

// The user defaults as one JSON file that a person can read: strings, numbers and
// booleans as themselves, data as {"data": "<UTF-8 text>"} or {"base64": "..."}.
// Every write replaces the file atomically (temporary file, then rename), so a crash
// never leaves it half written. A file that cannot be read is moved aside and the
// store starts empty.
class JsonFileUserDefaults : public UserDefaults
{
public:
    explicit JsonFileUserDefaults(QString filePath);

    // $XDG_CONFIG_HOME/Quillorna/settings.json, ~/.config when the variable is unset.
    static QString standardFilePath();

    std::optional<DefaultsValue> value(const QString& key) const override;
    void setValue(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;
    void synchronize() override;

    const QString& filePath() const { return m_filePath; }

private:
    void load();
    void moveUnreadableFileAside(const QString& reason);
    void writeFile();

    QString m_filePath;
    mutable std::mutex m_mutex;
    std::map<QString, DefaultsValue> m_values;
};

}  // namespace platform
