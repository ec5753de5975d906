#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace quillorna {

class AppSettings;
class CheckForUpdatesViewModel;

// The About page's four panels. The Updates panel is made around the page's own model;
// without a factory its place stays empty.
struct AboutPanels {
    std::function<QWidget*(CheckForUpdatesViewModel& model)> updates;
    QWidget* statistics = nullptr;
    QWidget* privacy = nullptr;
    QWidget* support = nullptr;
};

// The About page: the Updates, statistics, Privacy and support panels stacked at their
// full heights in one scrolling column. It owns one update model for as long as it lives,
// so the Updates panel's status line survives its redraws.
class AboutSettingsView : public QWidget
{
    Q_OBJECT

public:
    AboutSettingsView(std::unique_ptr<CheckForUpdatesViewModel> model, AboutPanels panels, QWidget* parent = nullptr);
    ~AboutSettingsView() override;

    CheckForUpdatesViewModel& updatesModel() const { return *m_model; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    // The panels in page order, the Updates panel first when there is one.
    QList<QWidget*> panels() const { return m_panels; }

private:
    std::unique_ptr<CheckForUpdatesViewModel> m_model;
    QScrollArea* m_scrollArea;
    QList<QWidget*> m_panels;
};

// The page on the program's shared objects: the process-wide updater, statistics,
// last-dictation store and settings.
QWidget* makeAboutSettingsPage(AppSettings& settings);

}  // namespace quillorna
