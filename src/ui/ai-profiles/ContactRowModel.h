#pragma once

#include "ui/ai-profiles/ProfileBinding.h"

#include <QObject>
#include <QStringList>

namespace platform {
class Workspace;
}

namespace quillorna {

// The cleaned titles of the windows of the first running application with that
// identifier, in window order; titles equal after cleaning are offered once.
QStringList windowTitles(const platform::Workspace& workspace, const QString& bundleIdentifier);

// One rule's contact filter: typed, or taken from a window title of the rule's
// application. The rule is held by its id; a rule that is gone by then is never written.
class ContactRowModel : public QObject
{
    Q_OBJECT

public:
    ContactRowModel(ProfileBinding binding, QUuid ruleId, platform::Workspace& workspace, QObject* parent = nullptr);

    QUuid ruleId() const { return m_ruleId; }
    std::optional<DetectionRule> rule() const;

    // Stores the filter as typed; nothing is trimmed.
    void setContactFilter(const QString& filter);

    // "Detect" needs an application to ask for windows.
    bool canDetect() const;
    // What a non-empty filter matches; empty for an empty filter.
    QString caption() const;
    static QString captionFor(const QString& contactFilter);

    // No title: nothing happens. One title: it becomes the filter. More: they are offered.
    void detect();
    // A title picked from those offered becomes the filter, and the offer closes.
    void selectTitle(const QString& title);
    // The offer closes without a choice.
    void dismissTitles();

    const QStringList& detectedTitles() const { return m_detectedTitles; }
    bool isShowingTitlePicker() const { return m_showingTitlePicker; }

signals:
    void titlePickerShownChanged(bool shown);

private:
    void setShowingTitlePicker(bool shown);

    ProfileBinding m_binding;
    QUuid m_ruleId;
    platform::Workspace& m_workspace;
    QStringList m_detectedTitles;
    bool m_showingTitlePicker = false;
};

}  // namespace quillorna
