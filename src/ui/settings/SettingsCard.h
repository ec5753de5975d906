#pragma once

#include <QFrame>

class QVBoxLayout;

namespace quillorna {

// The rounded, outlined card every section of the settings pages stands in. It only adds
// the look: its content fills the card's width inside a 16 px margin.
class SettingsCard : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Where the card's content goes; holds `content` when one was given.
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintOutlinedCard(const QRect& area, const QColor& fill, const QColor& outline);

    QVBoxLayout* m_layout = nullptr;
};

}  // namespace quillorna
