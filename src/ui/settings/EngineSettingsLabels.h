#pragma once

#include "ui/settings/SettingsStyle.h"

#include <QLabel>

namespace quillorna::engineLabels {

// The text sizes of the engine page: captions, footnotes and section titles.
inline QLabel* caption(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(11), parent, true);
}

inline QLabel* footer(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(10), parent, true);
}

inline QLabel* sectionTitle(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(13, QFont::DemiBold), parent);
}

}  // namespace quillorna::engineLabels
