/*
 * Lifts a line edit's length limit to the largest int.
 */
#include "ui/settings/KeyField.h"

#include <QLineEdit>

#include <limits>

namespace quillorna {

void takeKeysWhole(QLineEdit* field)
{
    field->setMaxLength(std::numeric_limits<int>::max());
}

}  // namespace quillorna
