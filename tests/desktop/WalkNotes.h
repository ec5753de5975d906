#pragma once

#include "ui/settings/SettingsTab.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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

// Runs `look` with each screenful of the page's scroll area shown in turn, from the top,
// and leaves the page at its top again; once for a page that does not scroll.
inline void forEachScreenOf(QWidget* page, const std::function<void()>& look)
{
    QScrollArea* area = scrollAreaOf(page);
    QScrollBar* bar = area != nullptr ? area->verticalScrollBar() : nullptr;
    for (int at = 0;; at += bar->pageStep()) {
        if (bar != nullptr) {
            bar->setValue(at);
            QTest::qWait(20);
        }
        look();
        if (bar == nullptr || at >= bar->maximum()) {
            break;
        }
    }
    if (bar != nullptr) {
        bar->setValue(0);
    }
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
