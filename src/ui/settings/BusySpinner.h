#pragma once

#include <QTimer>
#include <QWidget>

namespace quillorna {

// A small turning arc for work under way; its timer runs only while it spins and shows.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int size, QWidget* parent = nullptr);

    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    QTimer m_timer;
    int m_angle = 0;
    bool m_spinning = false;
};

}  // namespace quillorna
