#pragma once

namespace quillorna {

// The keeper of the persisted last dictation. The settings ask it to drop that copy when
// the user turns retention off; the store itself lives above the settings.
class LastDictationPurger
{
public:
    virtual ~LastDictationPurger();
    virtual void purgePersistedLastDictation() = 0;
};

}  // namespace quillorna
