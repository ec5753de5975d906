#pragma once

#include <QObject>

#include <memory>

namespace quillorna {

class DictationManager;
class HotkeyService;

// Owns the one dictation manager of the running program and the services it does not
// share with anyone else, wired to the real desktop.
class DictationHost : public QObject
{
    Q_OBJECT

public:
    explicit DictationHost(QObject* parent = nullptr);
    ~DictationHost() override;

    // Creates and sets up the manager on the main loop's next turn, as start-up wants.
    void start();
    // Nothing until the manager has been created.
    DictationManager* manager() const { return m_manager.get(); }

signals:
    void managerReady();

private:
    void createManager();

    std::unique_ptr<HotkeyService> m_hotkeys;
    std::unique_ptr<DictationManager> m_manager;
};

}  // namespace quillorna
