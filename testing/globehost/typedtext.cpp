#include "typedtext.h"

#include "testsupport.h"

#include <QMap>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace globehosttest {

namespace {

// The keysym of a character: Latin-1 as itself, the rest in Xlib's Unicode
// range.
KeySym keysymOf(char32_t c)
{
    return c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
}

} // namespace

bool typeText(const QString& text, const std::function<bool(const QStringList&)>& xdotool)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
    QList<int> spare;
    for (int code = first; map && code <= last; ++code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - first) * perCode + i] == NoSymbol;
        if (empty)
            spare << code;
    }
    if (map)
        XFree(map);

    // Bound for the whole text at once: xdotool's own binding of one
    // character at a time is undone before the program has read the key.
    QMap<KeySym, int> bound;
    QStringList names;
    bool ok = true;
    for (char32_t c : text.toUcs4()) {
        const KeySym symbol = keysymOf(c);
        if (XKeysymToKeycode(display, symbol) == 0 && !bound.contains(symbol)) {
            if (spare.isEmpty()) {
                ok = false;
                break;
            }
            const int code = spare.takeFirst();
            KeySym both[2] = {symbol, symbol};
            XChangeKeyboardMapping(display, code, 2, both, 1);
            bound[symbol] = code;
        }
        const char* name = XKeysymToString(symbol);
        names << (name ? QString::fromLatin1(name) : QString::asprintf("U%04X", unsigned(c)));
    }
    XSync(display, False);
    if (ok && !names.isEmpty()) {
        suitetest::spin(500); // the program takes in the new map
        ok = xdotool(QStringList{"key", "--clearmodifiers", "--delay", "60"} + names);
        suitetest::spin(500); // and reads the keys before they go again
    }
    for (const int code : bound) {
        KeySym none[1] = {NoSymbol};
        XChangeKeyboardMapping(display, code, 1, none, 1);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

} // namespace globehosttest
