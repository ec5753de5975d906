// Chooses the desktop services at run time: the X11 ones when Qt runs on xcb, otherwise
// stand-ins that say what is missing.

#include "platform/Clipboard.h"
#include "platform/GlobalKeyboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyboardCapture.h"
#include "platform/TrustPrompt.h"
#include "platform/Workspace.h"
#include "platform/linux/MessageBoxTrustPrompt.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/UnavailableDesktop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11KeyboardCapture.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"

namespace platform {

// The desktop services live as long as the process and are never destroyed: their X11
// connection closes with the application object, before static destructors would run.

Workspace& Workspace::shared()
{
    static Workspace* const workspace = []() -> Workspace* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::X11Workspace(*connection);
        }
        return new DetachedWorkspace;
    }();
    return *workspace;
}

Clipboard& Clipboard::shared()
{
    static QtClipboard* const clipboard = new QtClipboard;
    return *clipboard;
}

KeySynthesizer& KeySynthesizer::shared()
{
    static KeySynthesizer* const synthesizer = []() -> KeySynthesizer* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::XTestKeySynthesizer(*connection);
        }
        return new UnavailableKeySynthesizer;
    }();
    return *synthesizer;
}

GlobalKeyboard& GlobalKeyboard::shared()
{
    static GlobalKeyboard* const keyboard = []() -> GlobalKeyboard* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::X11GlobalKeyboard(*connection);
        }
        return new UnavailableGlobalKeyboard;
    }();
    return *keyboard;
}

KeyboardCapture& KeyboardCapture::shared()
{
    static KeyboardCapture* const capture = []() -> KeyboardCapture* {
        if (auto* connection = x11::X11Connection::instance()) {
            return new x11::X11KeyboardCapture(*connection);
        }
        return new UnavailableKeyboardCapture;
    }();
    return *capture;
}

TrustPrompt& TrustPrompt::shared()
{
    static MessageBoxTrustPrompt* const prompt = new MessageBoxTrustPrompt;
    return *prompt;
}

}  // namespace platform
