#include "Platform/GlobalKeys.h"

#include "Platform/Replacement.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace GlobalKeys {
namespace {

Replacement<System> replacement;

struct KeyName {
    quint32 keyCode;
    quint32 keysym;
};

// The keys of the Apple keyboard by their virtual key codes, with the X keysyms of the same keys.
constexpr KeyName keyNames[] = {
    {0, 'a'},      {1, 's'},      {2, 'd'},      {3, 'f'},      {4, 'h'},      {5, 'g'},      {6, 'z'},
    {7, 'x'},      {8, 'c'},      {9, 'v'},      {11, 'b'},     {12, 'q'},     {13, 'w'},     {14, 'e'},
    {15, 'r'},     {16, 'y'},     {17, 't'},     {18, '1'},     {19, '2'},     {20, '3'},     {21, '4'},
    {22, '6'},     {23, '5'},     {24, '='},     {25, '9'},     {26, '7'},     {27, '-'},     {28, '8'},
    {29, '0'},     {30, ']'},     {31, 'o'},     {32, 'u'},     {33, '['},     {34, 'i'},     {35, 'p'},
    {36, 0xff0d},  {37, 'l'},     {38, 'j'},     {39, '\''},    {40, 'k'},     {41, ';'},     {42, '\\'},
    {43, ','},     {44, '/'},     {45, 'n'},     {46, 'm'},     {47, '.'},     {48, 0xff09},  {49, ' '},
    {50, '`'},     {51, 0xff08},  {53, 0xff1b},  {96, 0xffc2},  {97, 0xffc3},  {98, 0xffc4},  {99, 0xffc0},
    {100, 0xffc5}, {101, 0xffc6}, {103, 0xffc8}, {109, 0xffc7}, {111, 0xffc9}, {115, 0xff50}, {116, 0xff55},
    {117, 0xffff}, {118, 0xffc1}, {119, 0xff57}, {120, 0xffbf}, {121, 0xff56}, {122, 0xffbe}, {123, 0xff51},
    {124, 0xff53}, {125, 0xff54}, {126, 0xff52},
};

constexpr quint32 numLockKeysym = 0xff7f;
constexpr quint16 usedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

quint16 xModifiers(quint32 modifiers) {
    quint16 mask = 0;
    if (modifiers & 0x100)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & 0x200)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 0x800)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & 0x1000)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

// The grabs of this process on one X connection, read on the main thread as the server sends
// its events.
class XKeys : public System {
public:
    ~XKeys() override {
        delete notifier_;
        if (connection_)
            xcb_disconnect(connection_);
    }

    bool add(quint32, quint32 id, quint32 keyCode, quint32 modifiers) override {
        remove(id);
        const quint32 sym = keysym(keyCode);
        if (sym == 0 || !connect())
            return false;
        Grab grab{xModifiers(modifiers), keycodesOf(sym)};
        if (grab.keycodes.empty() || heldByAnother(grab))
            return false;
        // The locks change the modifier state, so each combination is grabbed with and without them.
        const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, numLock_, quint16(XCB_MOD_MASK_LOCK | numLock_)};
        std::vector<xcb_void_cookie_t> cookies;
        for (const xcb_keycode_t keycode : grab.keycodes) {
            for (const quint16 lock : locks)
                cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, quint16(grab.modifiers | lock), keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool held = true;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                held = false;
                std::free(error);
            }
        }
        if (!held) {
            ungrab(grab);
            return false;
        }
        grabs_.emplace(id, std::move(grab));
        read();
        return true;
    }

    void remove(quint32 id) override {
        const auto found = grabs_.find(id);
        if (found == grabs_.end())
            return;
        ungrab(found->second);
        grabs_.erase(found);
    }

    void setPressed(Pressed pressed) override { pressed_ = std::move(pressed); }

private:
    struct Grab {
        quint16 modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    bool connect() {
        if (connection_)
            return !xcb_connection_has_error(connection_);
        if (tried_ || qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        tried_ = true;
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection)
                xcb_disconnect(connection);
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0) {
            xcb_disconnect(connection);
            return false;
        }
        connection_ = connection;
        root_ = screens.data->root;
        readMapping();
        if (QCoreApplication::instance()) {
            // The application owns it, so that it goes before the event loop does.
            notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read,
                                            QCoreApplication::instance());
            QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { read(); });
        }
        return true;
    }

    // The keyboard's keysyms per keycode, and which modifier Num Lock sets.
    void readMapping() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        firstKeycode_ = setup->min_keycode;
        const quint8 count = quint8(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, firstKeycode_, count), nullptr);
        if (mapping) {
            perKeycode_ = mapping->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
            keysyms_.assign(syms, syms + length);
            std::free(mapping);
        }
        xcb_get_modifier_mapping_reply_t* modifiers =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (modifiers) {
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
            const int perModifier = modifiers->keycodes_per_modifier;
            const std::vector<xcb_keycode_t> numLocks = keycodesOf(numLockKeysym);
            for (int modifier = 0; modifier < 8 && numLock_ == 0; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                    if (keycode != 0 && std::find(numLocks.begin(), numLocks.end(), keycode) != numLocks.end())
                        numLock_ = quint16(1u << modifier);
                }
            }
            std::free(modifiers);
        }
        if (numLock_ == 0)
            numLock_ = XCB_MOD_MASK_2;   // where every common layout puts it
    }

    // The keycodes whose unshifted or shifted symbol is the keysym.
    std::vector<xcb_keycode_t> keycodesOf(quint32 sym) const {
        std::vector<xcb_keycode_t> found;
        if (perKeycode_ == 0)
            return found;
        for (std::size_t at = 0; at + perKeycode_ <= keysyms_.size(); at += perKeycode_) {
            const std::size_t columns = std::min<std::size_t>(perKeycode_, 2);
            for (std::size_t column = 0; column < columns; ++column) {
                if (keysyms_[at + column] == sym) {
                    found.push_back(xcb_keycode_t(firstKeycode_ + at / perKeycode_));
                    break;
                }
            }
        }
        return found;
    }

    // The server lets one connection grab a combination twice, the second grab silently
    // replacing the first, and ungrabbing it for one id would end it for both; so a combination
    // this process already holds counts as taken, as any other holder's does.
    bool heldByAnother(const Grab& grab) const {
        for (const auto& [id, held] : grabs_) {
            if (held.modifiers != grab.modifiers)
                continue;
            for (const xcb_keycode_t keycode : grab.keycodes) {
                if (std::find(held.keycodes.begin(), held.keycodes.end(), keycode) != held.keycodes.end())
                    return true;
            }
        }
        return false;
    }

    void ungrab(const Grab& grab) {
        const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, numLock_, quint16(XCB_MOD_MASK_LOCK | numLock_)};
        for (const xcb_keycode_t keycode : grab.keycodes) {
            for (const quint16 lock : locks)
                xcb_ungrab_key(connection_, keycode, root_, quint16(grab.modifiers | lock));
        }
        xcb_flush(connection_);
    }

    void read() {
        if (!connection_)
            return;
        if (xcb_connection_has_error(connection_)) {
            if (notifier_)
                notifier_->setEnabled(false);
            return;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
                lastRelease_ = {release->detail, release->time};
            }
            // A key held down repeats as a release and a press with the same time stamp; only
            // the first press counts.
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const bool repeat = type == XCB_KEY_PRESS && lastRelease_ && lastRelease_->first == press->detail
                && lastRelease_->second == press->time;
            if (type == XCB_KEY_PRESS && !repeat) {
                const quint16 state = press->state & usedModifiers;
                for (const auto& [id, grab] : grabs_) {
                    const bool key =
                        std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail) != grab.keycodes.end();
                    if (key && grab.modifiers == state && pressed_) {
                        pressed_(id);
                        break;
                    }
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool tried_ = false;
    QPointer<QSocketNotifier> notifier_;
    xcb_keycode_t firstKeycode_ = 0;
    std::size_t perKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    quint16 numLock_ = 0;
    std::map<quint32, Grab> grabs_;
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> lastRelease_;
    Pressed pressed_;
};

}

quint32 keysym(quint32 keyCode) {
    for (const KeyName& name : keyNames) {
        if (name.keyCode == keyCode)
            return name.keysym;
    }
    return 0;
}

std::optional<quint32> keyCode(quint32 sym) {
    if (sym >= 'A' && sym <= 'Z')
        sym += 'a' - 'A';
    for (const KeyName& name : keyNames) {
        if (name.keysym == sym)
            return name.keyCode;
    }
    return std::nullopt;
}

std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    static const std::shared_ptr<System> keys = std::make_shared<XKeys>();
    return keys;
}

void setForTesting(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

}
