#pragma once

class QAbstractButton;

namespace quillorna {

// What a screen reader is told a button is, when the button is one option of a choice of
// one among several: without this a checkable push button reads as a check box, and a
// button drawn as chosen reads as nothing chosen at all.
enum class ChoiceRole {
    // A radio button, checked while it is the chosen one (an engine, a theme).
    option,
    // A page tab, selected while its page shows (the settings sidebar).
    tab,
};

// Exposes the checkable `button` in `role`; its checked state is the chosen one.
void exposeAsChoice(QAbstractButton& button, ChoiceRole role);

}  // namespace quillorna
