#pragma once

#include <qcoro/qcorotask.h>

namespace quillorna {

class AppSettings;
struct KeyServices;

// Whether the settings show earlier use, so that the setup window is not needed: another
// engine than the built-in one, more than one profile, a vocabulary or a custom preset.
bool settingsShowEarlierUse(const AppSettings& settings);

// Whether the keyring holds a key of a speech engine, OpenAI, OpenRouter or DeepL (in
// that order; Groq and Gemini keys do not count). A keyring that cannot be reached or
// does not answer in time counts as one without keys.
QCoro::Task<bool> keyringShowsEarlierUse(const KeyServices& keys);

}  // namespace quillorna
