/*
 * Holds the release notes as a table compiled into the program, so showing them needs no file and
 * no network. Each entry gives a version, a date and a list of one to four changes, all as ready
 * text. The entries run from the newest to the oldest, and the table is built once, on the first
 * call, then shared by every later caller. Nothing here sorts or checks the entries, so the order
 * they are written in is the order callers get.
 */
#include "ui/settings/UpdatesView.h"

namespace quillorna {

const QList<Release>& releaseHistory()
{
    // The newest entry is the version this build reports, and what its what's-new sheet
    // announces.
    static const QList<Release> releases {
        {QStringLiteral("3.15.0"), QStringLiteral("June 3, 2026"),
            {QStringLiteral("Every API key (OpenAI, Deepgram, ElevenLabs, DeepL) now lives on the Connections tab."),
                QStringLiteral("Choose System, Light or Dark in Dictation → Appearance."),
                QStringLiteral("The profile editor always shows the translation backend; 'Translate live' appears "
                               "only when it applies.")}},
        {QStringLiteral("3.14.3"), QStringLiteral("May 20, 2026"),
            {QStringLiteral("Profiles can now match a contact inside any chat window title."),
                QStringLiteral("The overlay shows which profile and languages a dictation uses."),
                QStringLiteral("Custom presets are shared by every profile and can be edited in place."),
                QStringLiteral("Fixed a rare case where the previous clipboard came back too early.")}},
        {QStringLiteral("3.10.7"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("Live translation waits for the last words before it stops.")}},
        {QStringLiteral("3.10.6"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("Key tests no longer change the provider chosen for dictation.")}},
        {QStringLiteral("3.10.5"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("The microphone list refreshes when a headset is plugged in.")}},
        {QStringLiteral("3.10.4"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("Faster start of the cloud engines on slow networks.")}},
        {QStringLiteral("3.10.3"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("Vocabulary terms are sent to ElevenLabs Scribe when biasing is on.")}},
        {QStringLiteral("3.10.2"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("Fixed the Deepgram key test for keys with surrounding blanks.")}},
        {QStringLiteral("3.10.1"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("The settings window remembers the tab it was closed on.")}},
        {QStringLiteral("3.10.0"), QStringLiteral("May 8, 2026"),
            {QStringLiteral("New Parakeet Live engine for streaming English dictation."),
                QStringLiteral("On-device models download into a hidden folder until they are complete.")}},
        {QStringLiteral("3.9.0"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("ElevenLabs Scribe v2 Realtime joins the cloud engines.")}},
        {QStringLiteral("3.8.3"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("Statistics count the time saved against typing.")}},
        {QStringLiteral("3.8.2"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("The shortcut recorder refuses plain typing keys.")}},
        {QStringLiteral("3.8.1"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("Fixed a crash when a microphone was unplugged mid-dictation.")}},
        {QStringLiteral("3.8"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("Deepgram Nova-3 streaming with code-switching between languages."),
                QStringLiteral("DeepL translation with your own key.")}},
        {QStringLiteral("3.7.3"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("Ollama on this machine works without any key.")}},
        {QStringLiteral("3.7.2"), QStringLiteral("May 7, 2026"),
            {QStringLiteral("Clearer error text when a language model cannot be reached.")}},
        {QStringLiteral("3.7.1"), QStringLiteral("May 6, 2026"),
            {QStringLiteral("Fixed the overlay staying on screen after a cancelled dictation.")}},
        {QStringLiteral("3.7"), QStringLiteral("May 6, 2026"),
            {QStringLiteral("First release with profiles, presets and the AI & Language page.")}},
    };
    // The list is static, so the reference stays good after the call and callers need not copy it.
    // It is const, so no caller can change what the others see.
    return releases;
}

}  // namespace quillorna
