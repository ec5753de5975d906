/*
 * Spreads the building of widgets over turns of the event loop. Requests go to the back of one
 * queue shared by all callers; a single-shot timer takes the first part whose context still lives,
 * runs it, and is started again while others wait.
 */
#include "ui/settings/BelowFirstScreen.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <deque>
#include <utility>

namespace quillorna {
namespace {

struct Part {
    QPointer<QObject> context;
    std::function<void()> run;
};

// The parts waiting, and the timer that runs the next one; both on the main thread.
std::deque<Part>& waitingParts()
{
    static std::deque<Part> parts;
    return parts;
}

void runNextPart();

void scheduleNextPart()
{
    static QPointer<QTimer> timer;
    // The application owns the timer, so the pointer turns null when the application goes and a
    // later call makes a new one.
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(belowFirstScreenPause);
        QObject::connect(timer, &QTimer::timeout, &runNextPart);
    }
    // A running timer is left alone: further requests do not push the next part back.
    if (!timer->isActive()) {
        timer->start();
    }
}

void runNextPart()
{
    std::deque<Part>& parts = waitingParts();
    while (!parts.empty()) {
        // Taken off the queue before it runs, so that a part may itself queue more.
        Part next = std::move(parts.front());
        parts.pop_front();
        if (next.context) {
            next.run();
            break;
        }
    }
    if (!parts.empty()) {
        scheduleNextPart();
    }
}

}  // namespace

void buildBelowFirstScreen(QObject* context, std::function<void()> part)
{
    waitingParts().push_back({context, std::move(part)});
    scheduleNextPart();
}

QWidget* belowFirstScreenColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->hide();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return column;
}

}  // namespace quillorna
