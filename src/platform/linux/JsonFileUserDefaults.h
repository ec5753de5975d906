#pragma once

#include "platform/UserDefaults.h"
#include "platform/linux/CoalescedFileWriter.h"
#include "platform/linux/FileReplacement.h"

#include <QJsonValue>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace platform {

// The user defaults as one JSON file that a person can read and edit: strings, numbers
// and booleans as themselves, data that holds a JSON array (the settings' lists) as that
// array, other data as {"data": "<UTF-8 text>"} or {"base64": "..."}.
//
// Writes made within one turn of the event loop are handed on together once the ordinary
// events posted meanwhile have been handled too: what a unit of work hands on to later turns
// is saved with it (a dictation's outcome is one write, not one per piece). The file itself
// is written on a thread of its own, never the main one, once a burst of changes has ended
// (a dragged slider is one write); synchronize() has it written without waiting for the
// burst, and at quit everything is written before the store goes. A crash never leaves the
// file half written, and one unit of work is never half saved; a write that cannot put every
// byte on the disk (a full disk) leaves the file as it was. A settings file that is a symbolic
// link stays one: the file it leads to is replaced. A value of a kind the store cannot read
// (null, an object of another shape) stays in the file as it was until its key is assigned
// or removed. A file that cannot be read at all (damaged, no regular file, unreasonably
// large) is moved aside under a name of its own and the store starts empty; a file that the
// system could not read this time (too many open files, no permission) is left as it is and
// not written over until the next start. Each of these, and a write that fails (the first
// after one that did not), is reported as trouble; changes that never reached the file are
// named in the log at quit. Temporary files of a write that a kill interrupted are removed
// when the store opens.
class JsonFileUserDefaults : public UserDefaults
{
public:
    explicit JsonFileUserDefaults(
        QString filePath, FileWriteCalls writeCalls = FileWriteCalls::system(), WriteTiming timing = {});
    // Writes what is still pending before it returns.
    ~JsonFileUserDefaults() override;

    // $XDG_CONFIG_HOME/Quillorna/settings.json, ~/.config when the variable is unset.
    static QString standardFilePath();

    std::optional<DefaultsValue> value(const QString& key) const override;
    void setValue(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;
    // Has every earlier change written at once, off the calling thread; does not wait for it.
    void synchronize() override;
    QString location() const override { return m_filePath; }
    std::optional<QString> unreadableValue(const QString& key) const override;
    // The copy is "settings.json.<key>-unreadable-<YYYYMMDD-HHMMSS>" beside the file, holding
    // an object with the key and its value as the file held them.
    ValueCopy keepCopyOfValue(const QString& key) override;

    // Returns once every earlier change is in the file, or its write has failed.
    void waitForWrites();

    const QString& filePath() const { return m_filePath; }
    // How many times the file has been replaced by this store.
    int fileWrites() const;

    // Settings files are kilobytes; a larger file is no settings file of this program and is
    // refused before it is read.
    static constexpr qint64 largestReadableFile = 256LL * 1024 * 1024;

private:
    void load();
    void moveUnreadableFileAside(const QString& reason);
    void leaveUnreadFileAlone(const QString& reason);
    // At quit: changes that never reached the file are named in the log, once.
    void logLostChanges();
    // With the lock held: the file is to be rewritten at the end of this turn.
    void markChanged();
    void writePending();
    // With the lock held: the writer gets the values as they stand now.
    void handToWriter();
    // On the writer's thread.
    void writeFinished(const std::optional<QString>& failure);

    QString m_filePath;
    FileWriteCalls m_writeCalls;
    mutable std::mutex m_mutex;
    std::map<QString, DefaultsValue> m_values;
    // Values read from the file that are no DefaultsValue, kept as they stood.
    std::map<QString, QJsonValue> m_unreadable;
    bool m_pending = false;
    int m_fileWrites = 0;
    bool m_lastWriteFailed = false;
    // Why the file the system could not read at the start is not written this run.
    std::optional<QString> m_leftUnread;
    // Why changes made are not in the file, while they are not.
    std::optional<QString> m_unsaved;
    bool m_lossLogged = false;
    // Lives on the application's thread; pending writes are posted to it.
    std::unique_ptr<QObject> m_turnEnd;
    std::unique_ptr<CoalescedFileWriter> m_writer;
};

}  // namespace platform
