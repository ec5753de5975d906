#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>

namespace quillorna {

// The window titles "Detect" found, offered under its button; a click outside
// closes it without a choice.
class TitlePickerPopover : public QFrame
{
    Q_OBJECT

public:
    TitlePickerPopover(const QStringList& titles, std::function<void(const QString&)> onSelect, QWidget* parent);

    // Opens under `anchor`, at least as wide as the popover needs and 200 px.
    void popUp(QWidget* anchor);

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
};

}  // namespace quillorna
