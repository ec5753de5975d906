#pragma once

#include <QString>

class QPixmap;
class QWidget;

namespace testing_support {

// Where pictures of the program's windows go for a person to look at:
// <source>/build/screenshots, else screenshots/ beside the test program.
QString screenshotFolder();

// Writes the picture as <name>.png in the screenshot folder; false when it could not.
bool saveScreenshot(const QPixmap& picture, const QString& name);
// The widget as drawn now, or the whole screen for windows beside it (popups).
bool saveScreenshot(QWidget& widget, const QString& name);
bool saveScreenOf(const QWidget& widget, const QString& name);

}  // namespace testing_support
