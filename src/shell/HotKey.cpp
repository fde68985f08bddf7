/*
 * Global hotkeys on X11 through xcb. A key name such as "A", "7" or "F5" becomes a virtual key
 * number, then a key symbol, then every keycode that carries that symbol. Register grabs each of
 * those keycodes on the root window with the chosen modifiers, in four variants covering CapsLock
 * and NumLock, and keeps either every grab or none. While the object is registered, its native
 * event filter calls OnKeyPressed for a key press whose keycode was grabbed and whose modifiers,
 * with the lock bits masked out, match. Release ungrabs the same keycodes and variants and removes
 * the filter. SetEnabled and Loaded decide when Register or Release runs, and the destructor
 * releases.
 */
#include "shell/HotKey.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace corvane {
namespace {

// Virtual key numbers: the digits and capital letters use their ASCII codes, and F1 to F12 run on
// from 112.
constexpr int kVirtualKey0 = 48;
constexpr int kVirtualKeyA = 65;
constexpr int kVirtualKeyF1 = 112;

// X11 key symbols: the digit keys, the lower-case letters (the symbol of a
// letter key without Shift) and the function keys.
constexpr xcb_keysym_t kKeySym0 = 0x0030;
constexpr xcb_keysym_t kKeySymA = 0x0061;
constexpr xcb_keysym_t kKeySymF1 = 0xffbe;
constexpr xcb_keysym_t kKeySymNumLock = 0xff7f;

// Shift, Lock, Control and Mod1 to Mod5; the rest of a key event's state is
// the mouse buttons.
constexpr std::uint16_t kModifierBits = 0x00ff;

// The X connection and the root window of the first screen, on which every grab is made.
struct X11Display {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
};

// Empty when there is no Qt GUI application, when it has no xcb connection, or when the setup
// lists no screen; Register and Release then do nothing.
std::optional<X11Display> CurrentDisplay() {
    auto* app = qGuiApp;
    if (app == nullptr) {
        return std::nullopt;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem == 0) {
        return std::nullopt;
    }
    return X11Display{connection, screens.data->root};
}

// Maps by offset within three ranges. For example, 67 ('C') gives 0x0061 + 2 = 0x0063, and 115
// (F4) gives 0xffbe + 3 = 0xffc1. Any other number gives 0, which Register takes as no key.
xcb_keysym_t KeySymOf(int virtualKey) {
    if (virtualKey >= kVirtualKey0 && virtualKey <= kVirtualKey0 + 9) {
        return kKeySym0 + static_cast<xcb_keysym_t>(virtualKey - kVirtualKey0);
    }
    if (virtualKey >= kVirtualKeyA && virtualKey <= kVirtualKeyA + 25) {
        return kKeySymA + static_cast<xcb_keysym_t>(virtualKey - kVirtualKeyA);
    }
    if (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF1 + 11) {
        return kKeySymF1 + static_cast<xcb_keysym_t>(virtualKey - kVirtualKeyF1);
    }
    return 0;
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Collects each keycode that the current keyboard map gives the symbol, each only once. The list
// xcb returns ends at XCB_NO_SYMBOL and is freed here. The result is empty when no key carries the
// symbol.
std::vector<xcb_keycode_t> KeycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
    std::vector<xcb_keycode_t> codes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, symbol);
    if (found == nullptr) {
        return codes;
    }
    for (xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code) {
        if (std::find(codes.begin(), codes.end(), *code) == codes.end()) {
            codes.push_back(*code);
        }
    }
    std::free(found);
    return codes;
}

// The modifier bit the keyboard map gives NumLock; Mod2 where it says none.
std::uint16_t NumLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    const std::vector<xcb_keycode_t> numLock = KeycodesOf(symbols, kKeySymNumLock);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (reply && !numLock.empty()) {
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        // Rows 0 to 7 of the map are Shift, Lock, Control and Mod1 to Mod5. The first row that
        // holds a NumLock keycode gives the bit; row 4, for example, gives 1 << 4 = 0x10.
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = map[modifier * perModifier + i];
                if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end()) {
                    return static_cast<std::uint16_t>(1u << modifier);
                }
            }
        }
    }
    return XCB_MOD_MASK_2;
}

// Waits until the server has handled every request sent so far.
void RoundTrip(xcb_connection_t* connection) {
    // The input focus query is sent only so that its reply can be awaited; the reply itself is
    // discarded.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

THotKey::THotKey(QObject* owner) : QObject(owner) {}

// The filter is removed here as well, because Release removes it only while registered.
THotKey::~THotKey() {
    Release();
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

// Accepts only "0" to "9", upper-case "A" to "Z" and "F1" to "F12". For example, "F5" gives 112 +
// 4 = 116, while "a", "F13" and an empty name give 0.
int THotKey::KeyNameToVirtualKey(const QString& name) {
    if (name.size() == 1) {
        const char16_t c = name.at(0).unicode();
        if (c >= u'0' && c <= u'9') {
            return kVirtualKey0 + (c - u'0');
        }
        if (c >= u'A' && c <= u'Z') {
            return kVirtualKeyA + (c - u'A');
        }
        return 0;
    }
    for (int n = 1; n <= 12; ++n) {
        if (name == QStringLiteral("F%1").arg(n)) {
            return kVirtualKeyF1 + n - 1;
        }
    }
    return 0;
}

// A grab that fails leaves enabled_ true but registered_ false, so a later Loaded or
// SetEnabled(true) tries again.
void THotKey::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) {
        Register();
    } else {
        Release();
    }
}

void THotKey::Loaded() {
    if (enabled_) {
        Register();
    }
}

void THotKey::Register() {
    // A grab in force is kept unchanged even if the key or modifiers have changed; new values take
    // effect only after Release.
    if (registered_) {
        return;
    }
    // Only the low byte is kept; every number KeyNameToVirtualKey returns fits in it.
    const xcb_keysym_t symbol = KeySymOf(KeyNameToVirtualKey(key_) & 0xff);
    const std::optional<X11Display> display = CurrentDisplay();
    if (symbol == 0 || !display) {
        return;
    }
    xcb_connection_t* connection = display->Connection;
    KeySymbols symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    if (!symbols) {
        return;
    }
    const std::vector<xcb_keycode_t> codes = KeycodesOf(symbols.get(), symbol);
    if (codes.empty()) {
        return;
    }

    std::uint16_t modifiers = 0;
    if (alt_) {
        modifiers |= XCB_MOD_MASK_1;
    }
    if (control_) {
        modifiers |= XCB_MOD_MASK_CONTROL;
    }
    if (shift_) {
        modifiers |= XCB_MOD_MASK_SHIFT;
    }
    const std::uint16_t numLock = NumLockMask(connection, symbols.get());
    // The combination must work whatever the state of NumLock and CapsLock.
    const std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK, numLock,
                                              static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};

    struct Grab {
        xcb_keycode_t Code;
        std::uint16_t Modifiers;
        xcb_void_cookie_t Cookie;
    };
    std::vector<Grab> grabs;
    // Each keycode gets one checked request per variant, so a symbol on two keycodes makes eight
    // grabs. All requests are sent before the first check, so the checks wait on one batch.
    for (const xcb_keycode_t code : codes) {
        for (const std::uint16_t variant : variants) {
            const auto mods = static_cast<std::uint16_t>(modifiers | variant);
            // Not owner events: the presses go to the root window alone, never
            // to a window of this program as a typed key.
            grabs.push_back({code, mods,
                             xcb_grab_key_checked(connection, 0, display->Root, mods, code, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC)});
        }
    }
    // Grabs are all or nothing: a single refusal undoes every grab that succeeded.
    bool refused = false;
    std::vector<Grab> granted;
    for (const Grab& grab : grabs) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, grab.Cookie)) {
            refused = true;
            std::free(error);
        } else {
            granted.push_back(grab);
        }
    }
    if (refused) {
        // Another client holds the combination: give back what was taken.
        for (const Grab& grab : granted) {
            xcb_ungrab_key(connection, grab.Code, display->Root, grab.Modifiers);
        }
        RoundTrip(connection);
        return;
    }

    // The state below is stored only once every grab has succeeded; Release and the filter both
    // rely on it.
    modifiers_ = modifiers;
    // These are the lock bits the filter strips from a press before comparing its modifiers.
    ignoredModifiers_ = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock);
    keycodes_.assign(codes.begin(), codes.end());
    lockVariants_ = variants;
    registered_ = true;
    // The filter is installed only while registered; Release removes it.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void THotKey::Release() {
    if (!registered_) {
        return;
    }
    // Cleared first, so that a later Register starts afresh even when no display is left to ungrab
    // on.
    registered_ = false;
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    const std::optional<X11Display> display = CurrentDisplay();
    if (!display) {
        return;
    }
    for (const std::uint8_t code : keycodes_) {
        for (const std::uint16_t variant : lockVariants_) {
            xcb_ungrab_key(display->Connection, code, display->Root, static_cast<std::uint16_t>(modifiers_ | variant));
        }
    }
    // Released for every other program once this returns.
    RoundTrip(display->Connection);
    keycodes_.clear();
    lockVariants_.clear();
}

bool THotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!registered_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; it is masked off so that
    // such presses match too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // For example, Control+Alt pressed with NumLock on Mod2 gives 0x04|0x08|0x10 = 0x1c. Removing
    // the ignored bits 0x12 leaves 0x0c, which equals modifiers_ for Control|Mod1.
    const auto state = static_cast<std::uint16_t>(press->state & kModifierBits & ~ignoredModifiers_);
    if (state == modifiers_ && std::find(keycodes_.begin(), keycodes_.end(), press->detail) != keycodes_.end() &&
        OnKeyPressed) {
        OnKeyPressed(this);
    }
    // Passed on: other filters and Qt see every event too.
    return false;
}

} // namespace corvane
