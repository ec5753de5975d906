#pragma once

#include "platform/OverlayPanel.h"

#include <QList>

namespace platform {

// Remembers what it was told to show, and whether it is on screen.
class ScriptedOverlayPanel : public OverlayPanel
{
public:
    void setContent(const OverlayContent& newContent) override
    {
        content = newContent;
        contentChanges.append(newContent);
    }
    void present() override
    {
        visible = true;
        ++presentCount;
    }
    void dismiss() override
    {
        visible = false;
        ++dismissCount;
    }
    void setOnStop(std::function<void()> stop) override { onStop = std::move(stop); }

    OverlayContent content;
    QList<OverlayContent> contentChanges;
    bool visible = false;
    int presentCount = 0;
    int dismissCount = 0;
    std::function<void()> onStop;
};

}  // namespace platform
