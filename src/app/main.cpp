#include "platform/Log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::makeStandardOutputLineBuffered();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillorna"));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
