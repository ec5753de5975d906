/*
 * Saves pictures as PNG files; the widget and whole-screen variants both end in the pixmap
 * overload.
 */
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace testing_support {

QString screenshotFolder()
{
    const QString source = qEnvironmentVariable("QUILLORNA_SOURCE_DIR");
    return source.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                            : source + QStringLiteral("/build/screenshots");
}

bool saveScreenshot(const QPixmap& picture, const QString& name)
{
    const QString folder = screenshotFolder();
    // Checked left to right: a null picture creates no folder, and nothing is written when the
    // folder cannot be made.
    return !picture.isNull() && QDir().mkpath(folder) && picture.save(folder + u'/' + name + QStringLiteral(".png"));
}

bool saveScreenshot(QWidget& widget, const QString& name)
{
    return saveScreenshot(widget.grab(), name);
}

bool saveScreenOf(const QWidget& widget, const QString& name)
{
    QScreen* screen = widget.screen();
    // Window 0 is the whole screen, so popups beside the widget are included.
    return screen && saveScreenshot(screen->grabWindow(0), name);
}

}  // namespace testing_support
