#pragma once

#include "ui/settings/SettingsTab.h"

#include <QScrollArea>
#include <QStringList>

#include <gtest/gtest.h>

namespace testing_support {

// A settings tab as the name of a picture or the place of a fault: "dictation", "ai-profiles".
inline QString tabPlace(quillorna::SettingsTab tab)
{
    QString name = quillorna::rawValue(tab).toLower();
    name.replace(QStringLiteral(" & "), QStringLiteral("-"));
    return name;
}

// The scroll area a settings page scrolls in: the page itself or the one inside it.
inline QScrollArea* scrollAreaOf(QWidget* page)
{
    auto* area = qobject_cast<QScrollArea*>(page);
    if (area == nullptr && page != nullptr) {
        area = page->findChild<QScrollArea*>();
    }
    return area;
}

// The faults a walk through the windows finds, each under the place it was found; the walk
// ends expecting none.
class WalkNotes
{
protected:
    void note(const QString& place, const QStringList& found)
    {
        for (const QString& fault : found) {
            faults << place + QStringLiteral(": ") + fault;
        }
    }

    void expectNoFaults()
    {
        // A fault seen on two screens of a page is told once.
        faults.removeDuplicates();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    QStringList faults;
};

}  // namespace testing_support
