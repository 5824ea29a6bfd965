/*
 * Combines two independent probes, a D-Bus call and an X11 power query. Each opens its own
 * connection and gives it up before returning, so no state is shared between calls. An empty
 * optional means a probe learned nothing, which screenOff counts as not off.
 */
#include "Platform/ScreenState.h"

#include "Platform/SessionBus.h"
#include "Platform/X11Display.h"

#include <gio/gio.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace ScreenState {
namespace {

// A screen saver answers a plain property read at once; none at all answers at once too.
constexpr int answerWaitMs = 1000;

// The name also serves as the interface of the call, so an entry fits only a service that spells
// both alike.
struct Service {
    const char* name;
    const char* path;
};
// The common name first (KDE, Xfce, Cinnamon, MATE and the like), then GNOME Shell's own.
constexpr Service services[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

}

std::optional<bool> screenSaverActive(const QString& busAddress) {
    if (busAddress.isEmpty())
        return std::nullopt;
    // This opens a connection of its own, so closing it below disturbs no other user of the bus.
    // The message bus flag makes it register with the bus, which must happen before calls are
    // routed.
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(busAddress.toUtf8().constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus)
        return std::nullopt;
    std::optional<bool> active;
    for (const Service& service : services) {
        // Without auto-start, asking cannot launch a screen saver. A reply of another type than
        // (b) comes back as null, so the unpacking below always finds one boolean.
        GVariant* reply = g_dbus_connection_call_sync(bus, service.name, service.path, service.name, "GetActive",
                                                      nullptr, G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      answerWaitMs, nullptr, nullptr);
        if (!reply)
            continue;
        gboolean value = FALSE;
        g_variant_get(reply, "(b)", &value);
        g_variant_unref(reply);
        // The first answer settles it, even a false one: if the first name replies false, the
        // second is not asked.
        active = value != FALSE;
        break;
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return active;
}

std::optional<bool> displayAsleep(const QString& display) {
    const std::unique_ptr<X11Display> server = X11Display::open(display);
    if (!server)
        return std::nullopt;
    xcb_connection_t* connection = server->connection();
    // This reply belongs to the connection's cache and must not be freed, unlike the info reply
    // below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present)
        return std::nullopt;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
    if (!info)
        return std::nullopt;
    // A monitor whose power management is switched off stays on whatever level was last set.
    const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

bool screenOff() {
    // Both false and no answer fall through to the display, which may sleep without a screen
    // saver.
    if (screenSaverActive(sessionBusAddress()).value_or(false))
        return true;
    return displayAsleep().value_or(false);
}

}
