/*
 * Queues work for the application object's thread and tells whether the caller is already on it.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace platform {

void postToMain(QObject* receiver, std::function<void()> work)
{
    QPointer<QObject> weakReceiver(receiver);
    // Kept apart from the weak pointer, which is null both without a receiver and after its
    // destruction; only the second case cancels the work.
    const bool needsReceiver = receiver != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakReceiver, needsReceiver, work = std::move(work)] {
            if (needsReceiver && !weakReceiver) {
                return;
            }
            work();
        },
        Qt::QueuedConnection);
}

bool isMainThread()
{
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace platform
