#pragma once

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace testing_support {

// Holds a coroutine until the test opens it; lets a test make an operation slow on cue.
class Gate : public QObject
{
    Q_OBJECT

public:
    QCoro::Task<> wait()
    {
        if (!m_isOpen) {
            co_await qCoro(this, &Gate::opened);
        }
    }
    void open()
    {
        m_isOpen = true;
        emit opened();
    }
    bool isOpen() const { return m_isOpen; }

signals:
    void opened();

private:
    bool m_isOpen = false;
};

}  // namespace testing_support
