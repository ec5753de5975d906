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

namespace {

// The X11 implementation of a service when Qt runs on xcb, otherwise its stand-in.
template <typename Service, typename OnX11, typename Otherwise> Service* makeForSession()
{
    if (auto* connection = x11::X11Connection::instance()) {
        return new OnX11(*connection);
    }
    return new Otherwise;
}

}  // namespace

Workspace& Workspace::shared()
{
    static Workspace* const workspace = makeForSession<Workspace, x11::X11Workspace, DetachedWorkspace>();
    return *workspace;
}

Clipboard& Clipboard::shared()
{
    static QtClipboard* const clipboard = new QtClipboard;
    return *clipboard;
}

KeySynthesizer& KeySynthesizer::shared()
{
    static KeySynthesizer* const synthesizer
        = makeForSession<KeySynthesizer, x11::XTestKeySynthesizer, UnavailableKeySynthesizer>();
    return *synthesizer;
}

GlobalKeyboard& GlobalKeyboard::shared()
{
    static GlobalKeyboard* const keyboard
        = makeForSession<GlobalKeyboard, x11::X11GlobalKeyboard, UnavailableGlobalKeyboard>();
    return *keyboard;
}

KeyboardCapture& KeyboardCapture::shared()
{
    static KeyboardCapture* const capture
        = makeForSession<KeyboardCapture, x11::X11KeyboardCapture, UnavailableKeyboardCapture>();
    return *capture;
}

TrustPrompt& TrustPrompt::shared()
{
    static MessageBoxTrustPrompt* const prompt = new MessageBoxTrustPrompt;
    return *prompt;
}

}  // namespace platform
