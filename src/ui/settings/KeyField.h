#pragma once

class QLineEdit;

namespace quillorna {

// A field for an API key takes a pasted key whole, however long: a line edit otherwise
// cuts the text at 32,767 characters, and a key cut short would be stored as if it were
// the one the user pasted.
void takeKeysWhole(QLineEdit* field);

}  // namespace quillorna
