/*
 * Defining the virtual destructor out of line gives the vtable one home.
 */
#include "settings/LastDictationPurger.h"

namespace quillorna {

LastDictationPurger::~LastDictationPurger() = default;

}  // namespace quillorna
