#pragma once

namespace quillorna {

class AppSettings;
struct KeyServices;

// Whether the settings show earlier use, so that the setup window is not needed: another
// engine than the built-in one, more than one profile, a vocabulary, a custom preset, or
// else a stored key of a speech engine, OpenAI, OpenRouter or DeepL (in that order; the
// keyring is asked only when the settings show nothing). A keyring that cannot be
// reached counts as one without keys.
bool isExistingUser(const AppSettings& settings, const KeyServices& keys);

}  // namespace quillorna
