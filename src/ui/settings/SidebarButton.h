#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace quillorna {

// One row of the settings sidebar: an icon and a title in a padded, rounded row; a click
// anywhere in the row runs the action. The selected row is filled with the accent colour.
class SidebarButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The size of the symbol beside the title.
    static constexpr int glyphSize = 13;

    SidebarButton(const QString& title, const QString& icon, bool isSelected, std::function<void()> action,
        QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString icon() const { return m_icon; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    // The colours the row draws with in its current state.
    QColor backgroundColor() const;
    QColor titleColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Checked is selected, which only setSelected() changes.
    void nextCheckState() override;

private:
    QString m_icon;
    bool m_isSelected = false;
};

}  // namespace quillorna
