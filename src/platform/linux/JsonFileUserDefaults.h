#pragma once

#include "platform/UserDefaults.h"
#include "platform/linux/FileReplacement.h"

#include <QJsonValue>

#include <map>
#include <memory>
#include <mutex>

class QObject;

namespace platform {

// The user defaults as one JSON file that a person can read and edit: strings, numbers
// and booleans as themselves, data that holds a JSON array (the settings' lists) as that
// array, other data as {"data": "<UTF-8 text>"} or {"base64": "..."}.
//
// Writes made within one turn of the event loop reach the file together, as one atomic
// replace (temporary file, then rename) once the ordinary events posted meanwhile have been
// handled too: what a unit of work hands on to later turns is saved with it (a dictation's
// outcome is one write, not one per piece). synchronize() writes at once. A crash never leaves the file half written,
// and one unit of work is never half saved; a write that cannot put every byte on the disk (a full disk) leaves the
// file as it was. A value of a kind the store cannot read (null, an object of another shape)
// stays in the file as it was until its key is assigned or removed. A file that cannot
// be read at all is moved aside under a name of its own and the store starts empty. Both
// that and a write that fails (the first after one that did not) are reported as trouble.
// Temporary files of a write that a kill interrupted are removed when the store opens.
class JsonFileUserDefaults : public UserDefaults
{
public:
    explicit JsonFileUserDefaults(QString filePath, FileWriteCalls writeCalls = FileWriteCalls::system());
    // Writes what is still pending.
    ~JsonFileUserDefaults() override;

    // $XDG_CONFIG_HOME/Quillorna/settings.json, ~/.config when the variable is unset.
    static QString standardFilePath();

    std::optional<DefaultsValue> value(const QString& key) const override;
    void setValue(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;
    void synchronize() override;

    const QString& filePath() const { return m_filePath; }
    // How many times the file has been replaced by this store.
    int fileWrites() const;

private:
    void load();
    void moveUnreadableFileAside(const QString& reason);
    // With the lock held: the file is to be rewritten at the end of this turn.
    void markChanged();
    void writePending();
    void writeFile();
    void writeFailed(const QString& reason);

    QString m_filePath;
    FileWriteCalls m_writeCalls;
    mutable std::mutex m_mutex;
    std::map<QString, DefaultsValue> m_values;
    // Values read from the file that are no DefaultsValue, kept as they stood.
    std::map<QString, QJsonValue> m_unreadable;
    bool m_pending = false;
    int m_fileWrites = 0;
    bool m_lastWriteFailed = false;
    // Lives on the application's thread; pending writes are posted to it.
    std::unique_ptr<QObject> m_turnEnd;
};

}  // namespace platform
