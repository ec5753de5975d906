#pragma once

#include <QPushButton>

namespace quillorna {

// A button that runs something (a key's test, a check for updates) and is disabled while
// that runs. Qt hands the keyboard focus of a widget it disables to the next control, so a
// second Space pressed to run it again acted there (removed a key, skipped a step). This
// one keeps the focus while it is disabled: Space and Return do nothing until its work has
// ended, then run it again; Tab still moves on from it.
class RunButton : public QPushButton
{
    Q_OBJECT

public:
    explicit RunButton(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace quillorna
