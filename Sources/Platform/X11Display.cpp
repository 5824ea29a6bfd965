/*
 * Opens its own xcb connection and answers questions about windows with blocking round trips: a
 * query sends a request, waits for the reply, and turns a missing one into an empty, false or
 * absent answer. Property names, message types and the compositing selection go through one atom
 * cache that lasts as long as the object. The connection passes from open() to the object, and the
 * destructor closes it. The two senders, focus() and sendToRoot(), wait for nothing, so they flush
 * instead.
 */
#include "Platform/X11Display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must go through free
// rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

}

std::unique_ptr<X11Display> X11Display::open(const QString& name) {
    const QByteArray display = name.toLocal8Bit();
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect reports failure through an error state on a non-null connection, and that object
    // still has to be disconnected to release it.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    // The server lists its screens in order, so the wanted root is screenNumber steps in: a
    // display of ":0.1" sets screenNumber to 1 and the loop advances once. If the list runs out
    // first, rem is 0 and the opening fails.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Display>(new X11Display(connection, screens.data->root, screenNumber));
}

X11Display::X11Display(xcb_connection_t* connection, quint32 root, int screen)
    : connection_(connection), root_(root), screen_(screen) {
}

X11Display::~X11Display() {
    xcb_disconnect(connection_);
}

bool X11Display::broken() const {
    return xcb_connection_has_error(connection_) != 0;
}

int X11Display::fileDescriptor() const {
    return xcb_get_file_descriptor(connection_);
}

// Looks in the cache first, then asks the server, which creates the atom if it doesn't exist yet
// (only-if-exists is 0). A failed request gives XCB_ATOM_NONE and isn't cached, so a later call
// asks again.
quint32 X11Display::atom(const char* name) {
    for (const auto& [known, value] : atoms_) {
        if (known == name)
            return value;
    }
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name), nullptr));
    const quint32 value = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    if (value != XCB_ATOM_NONE)
        atoms_.emplace_back(name, value);
    return value;
}

std::vector<quint32> X11Display::items(quint32 window, const char* property) {
    const quint32 name = atom(property);
    if (name == XCB_ATOM_NONE || broken())
        return {};
    // 4096 items cover any list a window manager keeps.
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    // A property the window doesn't have comes back as a reply with format 0, so this test covers
    // it as well as 8-bit and 16-bit data.
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 items.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<quint32>(values, values + count);
}

std::optional<qint64> X11Display::pid(quint32 window) {
    const std::vector<quint32> values = items(window, "_NET_WM_PID");
    if (values.empty() || values.front() == 0)
        return std::nullopt;
    return qint64(values.front());
}

QStringList X11Display::wmClass(quint32 window) {
    if (broken())
        return {};
    // The length limit counts 4-byte units, so 256 reads at most 1024 bytes.
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    QStringList names;
    // Each string ends in a zero byte, so "a\0b\0" splits into "a", "b" and an empty part, which
    // is dropped.
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty())
            names << QString::fromLatin1(part);
    }
    return names;
}

bool X11Display::viewable(quint32 window) {
    if (broken())
        return false;
    ReplyPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// At most five values fit a 32-bit client message: further ones are ignored, and slots without a
// value stay zero from the memset.
void X11Display::sendToRoot(quint32 window, const char* type, const std::vector<quint32>& data) {
    const quint32 name = atom(type);
    if (name == XCB_ATOM_NONE || broken())
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = name;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data[i];
    // Window managers select substructure redirect on the root, so this mask is what brings the
    // event to them.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void X11Display::focus(quint32 window) {
    // The server answers a focus request for a window that isn't viewable with a Match error, so
    // such a window is left out beforehand.
    if (broken() || !viewable(window))
        return;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

bool X11Display::compositing() {
    // Screen 0 gives "_NET_WM_CM_S0". The temporary byte array lives until atom() returns, and the
    // cache keeps its own copy of the name.
    const quint32 selection = atom(QStringLiteral("_NET_WM_CM_S%1").arg(screen_).toLatin1().constData());
    if (selection == XCB_ATOM_NONE || broken())
        return false;
    ReplyPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}
