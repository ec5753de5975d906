// Chooses the desktop services at run time: the X11 ones when Qt runs on xcb, otherwise
// stand-ins that say what is missing. Tests install scripted ones instead.

#include "platform/Clipboard.h"
#include "platform/GlobalKeyboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/TrustPrompt.h"
#include "platform/Workspace.h"
#include "platform/linux/MessageBoxTrustPrompt.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/UnavailableDesktop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"

namespace platform {
namespace {

template <typename Service> struct Installed {
    static inline Service* service = nullptr;
};

// The desktop services live as long as the process and are never destroyed: their X11
// connection closes with the application object, before static destructors would run.

}  // namespace

Workspace& Workspace::shared()
{
    if (Installed<Workspace>::service) {
        return *Installed<Workspace>::service;
    }
    static Workspace* const workspace = []() -> Workspace* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::X11Workspace(*connection);
        }
        return new DetachedWorkspace;
    }();
    return *workspace;
}

void Workspace::setShared(Workspace* workspace)
{
    Installed<Workspace>::service = workspace;
}

Clipboard& Clipboard::shared()
{
    if (Installed<Clipboard>::service) {
        return *Installed<Clipboard>::service;
    }
    static QtClipboard* const clipboard = new QtClipboard;
    return *clipboard;
}

void Clipboard::setShared(Clipboard* clipboard)
{
    Installed<Clipboard>::service = clipboard;
}

KeySynthesizer& KeySynthesizer::shared()
{
    if (Installed<KeySynthesizer>::service) {
        return *Installed<KeySynthesizer>::service;
    }
    static KeySynthesizer* const synthesizer = []() -> KeySynthesizer* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::XTestKeySynthesizer(*connection);
        }
        return new UnavailableKeySynthesizer;
    }();
    return *synthesizer;
}

void KeySynthesizer::setShared(KeySynthesizer* synthesizer)
{
    Installed<KeySynthesizer>::service = synthesizer;
}

GlobalKeyboard& GlobalKeyboard::shared()
{
    if (Installed<GlobalKeyboard>::service) {
        return *Installed<GlobalKeyboard>::service;
    }
    static GlobalKeyboard* const keyboard = []() -> GlobalKeyboard* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::X11GlobalKeyboard(*connection);
        }
        return new UnavailableGlobalKeyboard;
    }();
    return *keyboard;
}

void GlobalKeyboard::setShared(GlobalKeyboard* keyboard)
{
    Installed<GlobalKeyboard>::service = keyboard;
}

TrustPrompt& TrustPrompt::shared()
{
    if (Installed<TrustPrompt>::service) {
        return *Installed<TrustPrompt>::service;
    }
    static MessageBoxTrustPrompt* const prompt = new MessageBoxTrustPrompt;
    return *prompt;
}

void TrustPrompt::setShared(TrustPrompt* prompt)
{
    Installed<TrustPrompt>::service = prompt;
}

}  // namespace platform
