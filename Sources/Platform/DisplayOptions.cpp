/*
 * Keeps one cached copy of the desktop's display settings and announces when it changes. A Desktop
 * object opens GNOME's settings, subscribes to the portal and reads its values once; after that,
 * change signals from either source lead to refresh(), which rebuilds the whole Settings value and
 * compares it with the cached one. current() returns a test's replacement if one is set, else the
 * cache, without touching the bus or GSettings. The mutex covers those two values, while the
 * Desktop object belongs to the main thread alone.
 */
#include "Platform/DisplayOptions.h"

#include "Platform/Log.h"
#include "Platform/SessionBus.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <memory>
#include <mutex>

namespace DisplayOptions {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
// A portal started on demand answers well within this; none at all answers at once.
constexpr int portalWaitMs = 1000;

// A number the portal sent, whether wrapped in variants or not; nothing for any other value.
std::optional<quint32> number(GVariant* value) {
    // Takes a reference of its own, so that each turn of the loop can release the level it leaves
    // and the caller's value stays untouched. A uint32 1 inside two variants takes two turns and
    // gives 1.
    GVariant* held = g_variant_ref(value);
    while (g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(held);
        g_variant_unref(held);
        held = inner;
    }
    std::optional<quint32> result;
    if (g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32))
        result = g_variant_get_uint32(held);
    else if (g_variant_is_of_type(held, G_VARIANT_TYPE_INT32) && g_variant_get_int32(held) >= 0)
        result = quint32(g_variant_get_int32(held));
    g_variant_unref(held);
    return result;
}

// Looks the schema up before making the settings object, because GSettings aborts the process when
// asked for a schema that is not installed. Returns null when there is no source or schema;
// otherwise the caller owns the result.
GSettings* openSettings(GSettingsSchemaSource* source, GSettingsBackend* backend, const char* id) {
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema)
        return nullptr;
    GSettings* made = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    return made;
}

// A key's value, when the schema has that key of that type.
GVariant* valueOf(GSettings* settings, const char* key, const GVariantType* type) {
    if (!settings)
        return nullptr;
    // Asking GSettings for a key its schema lacks aborts the process too, so the schema is
    // consulted first. An older or newer desktop without the key then simply reads as having no
    // value.
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    const bool has = schema && g_settings_schema_has_key(schema, key);
    if (schema)
        g_settings_schema_unref(schema);
    if (!has)
        return nullptr;
    // The value comes with a reference: it is released here on a type mismatch, and otherwise
    // passes to the caller, as flag() and text() show.
    GVariant* value = g_settings_get_value(settings, key);
    if (!g_variant_is_of_type(value, type)) {
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

std::optional<bool> flag(GSettings* settings, const char* key) {
    GVariant* value = valueOf(settings, key, G_VARIANT_TYPE_BOOLEAN);
    if (!value)
        return std::nullopt;
    const bool on = g_variant_get_boolean(value);
    g_variant_unref(value);
    return on;
}

std::optional<QString> text(GSettings* settings, const char* key) {
    GVariant* value = valueOf(settings, key, G_VARIANT_TYPE_STRING);
    if (!value)
        return std::nullopt;
    const QString read = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return read;
}

// One desktop followed: the portal's appearance values and GNOME's interface settings, kept
// current by their change signals on the main thread's GLib context.
class Desktop {
public:
    Desktop(const QString& busAddress, GSettingsSchemaSource* source, GSettingsBackend* backend) {
        interface_ = openSettings(source, backend, "org.gnome.desktop.interface");
        a11y_ = openSettings(source, backend, "org.gnome.desktop.a11y.interface");
        // Either object may be null when its schema is absent; the other is still followed.
        for (GSettings* settings : {interface_, a11y_}) {
            if (settings)
                g_signal_connect(settings, "changed", G_CALLBACK(&Desktop::gnomeChanged), this);
        }
        if (!busAddress.isEmpty())
            readPortal(busAddress);
    }
    ~Desktop() {
        for (GSettings* settings : {interface_, a11y_}) {
            if (!settings)
                continue;
            // Finds the handlers by the same pointer that was given when connecting, and removes
            // them before this object goes away.
            g_signal_handlers_disconnect_by_data(settings, this);
            g_object_unref(settings);
        }
        if (bus_) {
            if (subscription_)
                g_dbus_connection_signal_unsubscribe(bus_, subscription_);
            // The connection was opened for this object alone rather than taken from GLib's shared
            // bus, so closing it disturbs no other user.
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The settings as the desktop states them now: the portal's where it gave a value, else GNOME's.
    Settings settings() const {
        Settings now;
        // Any number from the portal settles the style, even one that states no preference: with 0
        // from the portal and "prefer-dark" in GNOME, dark stays empty. GNOME is asked only when
        // the portal gave no usable number.
        if (colourScheme_) {
            // 1 prefers dark, 2 prefers light, 0 (and anything else) states no preference.
            if (*colourScheme_ == 1 || *colourScheme_ == 2)
                now.dark = *colourScheme_ == 1;
        } else if (const std::optional<QString> scheme = text(interface_, "color-scheme")) {
            if (*scheme == QLatin1String("prefer-dark"))
                now.dark = true;
            else if (*scheme == QLatin1String("prefer-light"))
                now.dark = false;
        }
        if (contrast_)
            now.increaseContrast = *contrast_ == 1;
        else
            now.increaseContrast = flag(a11y_, "high-contrast").value_or(false);
        // Motion is read from GNOME alone; a missing key counts as animations enabled, so motion
        // is not reduced.
        now.reduceMotion = !flag(interface_, "enable-animations").value_or(true);
        return now;
    }

private:
    void readPortal(const QString& address) {
        GError* error = nullptr;
        // Blocks until the connection is made and authenticated. On failure bus_ stays null, which
        // the destructor allows for, and GNOME's settings still apply.
        bus_ = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus_) {
            Log::info(QStringLiteral("display"),
                      QStringLiteral("no session bus: ") + QString::fromUtf8(error ? error->message : ""));
            g_clear_error(&error);
            return;
        }
        // Listening first: a change between the reading and the listening is not lost.
        subscription_ = g_dbus_connection_signal_subscribe(bus_, portalName, portalSettings, "SettingChanged",
                                                           portalPath, appearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           &Desktop::portalChanged, this, nullptr);
        const gchar* namespaces[] = {appearance, nullptr};
        // Holds up the main thread for at most portalWaitMs. Change signals that arrive meanwhile
        // are queued for the main context and handled after this reading, so the newer value wins.
        // A reply of another type than the one named counts as a failure.
        GVariant* reply = g_dbus_connection_call_sync(bus_, portalName, portalPath, portalSettings, "ReadAll",
                                                      g_variant_new("(^as)", namespaces), G_VARIANT_TYPE("(a{sa{sv}})"),
                                                      G_DBUS_CALL_FLAGS_NONE, portalWaitMs, nullptr, &error);
        if (!reply) {
            // No portal here: GNOME's settings, or nothing, stand.
            g_clear_error(&error);
            return;
        }
        GVariant* all = g_variant_get_child_value(reply, 0);
        GVariant* values = g_variant_lookup_value(all, appearance, G_VARIANT_TYPE("a{sv}"));
        if (values) {
            GVariantIter iter;
            g_variant_iter_init(&iter, values);
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            // The key is borrowed from the dictionary, but each value is a new reference and must
            // be released in the loop.
            while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
                take(key, value);
                g_variant_unref(value);
            }
            g_variant_unref(values);
        }
        g_variant_unref(all);
        g_variant_unref(reply);
    }

    // Serves both the first reading and later signals. Keys other than these two are ignored, and
    // a value that is no usable number clears the stored one, which brings GNOME's setting back
    // into play.
    void take(const char* key, GVariant* value) {
        if (g_strcmp0(key, "color-scheme") == 0)
            colourScheme_ = number(value);
        else if (g_strcmp0(key, "contrast") == 0)
            contrast_ = number(value);
    }

    static void portalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer self) {
        // Unpacking with a format that does not match the value is a programming error in GLib, so
        // a signal of another shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (g_strcmp0(space, appearance) == 0)
            static_cast<Desktop*>(self)->take(key, value);
        g_variant_unref(value);
        // Called even when the key was of no interest; refresh() finds nothing different then and
        // stays silent.
        changed();
    }

    static void gnomeChanged(GSettings*, const gchar*, gpointer) { changed(); }

    static void changed();

    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    std::optional<quint32> colourScheme_;
    std::optional<quint32> contrast_;
    GSettings* interface_ = nullptr;   // org.gnome.desktop.interface
    GSettings* a11y_ = nullptr;        // org.gnome.desktop.a11y.interface
};

// Guards replacement and followed, so that current() may be called from any thread.
std::mutex lock;
std::optional<Settings> replacement;
Settings followed;
std::unique_ptr<Desktop> desktop;   // main thread only

// Takes the desktop's settings as they are now; announces them when they changed and no test's
// settings stand in their place.
void refresh() {
    const Settings now = desktop ? desktop->settings() : Settings{};
    bool announce = false;
    {
        std::lock_guard guard(lock);
        // The comparison must come before the assignment. The cache is updated even while a
        // replacement hides it, so lifting the replacement shows the desktop's latest state. The
        // signal waits until the lock is released, because a directly connected slot that calls
        // current() would otherwise deadlock.
        announce = followed != now && !replacement;
        followed = now;
    }
    if (announce)
        Q_EMIT notifier().changed();
}

void Desktop::changed() {
    refresh();
}

void follow(const QString& busAddress, GSettingsSchemaSource* source, GSettingsBackend* backend) {
    // The old desktop is disconnected before the new one is built, so two are never followed at
    // once.
    desktop.reset();
    desktop = std::make_unique<Desktop>(busAddress, source, backend);
    refresh();
}

}

Settings current() {
    std::lock_guard guard(lock);
    return replacement.value_or(followed);
}

Notifier& notifier() {
    static Notifier instance;
    return instance;
}

void followDesktop() {
    if (desktop)
        return;
    // Not owned: the process's default source, or none where no schemas are installed.
    follow(sessionBusAddress(), g_settings_schema_source_get_default(), nullptr);
}

void setForTesting(std::optional<Settings> settings) {
    {
        std::lock_guard guard(lock);
        replacement = settings;
    }
    // Sent without comparing, so listeners hear it even when the settings are equal to the former
    // ones.
    Q_EMIT notifier().changed();
}

void followDesktopForTesting(const QString& busAddress, const QString& schemaFolder, const QString& keyfile) {
    GSettingsSchemaSource* source = nullptr;
    GSettingsBackend* backend = nullptr;
    if (!schemaFolder.isEmpty()) {
        // No parent source is given, so only schemas in this folder are found and the machine's
        // own cannot leak into a test.
        source = g_settings_schema_source_new_from_directory(schemaFolder.toLocal8Bit().constData(), nullptr, FALSE,
                                                             nullptr);
        backend = g_keyfile_settings_backend_new(keyfile.toLocal8Bit().constData(), "/", nullptr);
    }
    {
        std::lock_guard guard(lock);
        replacement.reset();
    }
    follow(busAddress, source, backend);
    // The settings objects hold their own references to what they use, so these can go.
    if (source)
        g_settings_schema_source_unref(source);
    if (backend)
        g_object_unref(backend);
    // Comes in addition to any announcement from refresh(), so one call may notify twice.
    Q_EMIT notifier().changed();
}

void stopFollowingForTesting() {
    // With no desktop left, refresh() falls back to default settings and announces only if that is
    // a change.
    desktop.reset();
    refresh();
}

}
