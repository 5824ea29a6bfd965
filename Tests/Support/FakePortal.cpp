#include "Support/FakePortal.h"

#include <gio/gio.h>

#include <QFile>
#include <QProcess>

#include <future>
#include <mutex>
#include <thread>

namespace {

// A bus that anyone on it may use and own names on, and that starts nothing by itself.
const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const char* introspection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

constexpr const char* path = "/org/freedesktop/portal/desktop";
constexpr const char* settings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";

}

PrivateBus::PrivateBus(const QString& folder) {
    QFile config(folder + "/bus.conf");
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromUtf8(busConfig).arg(folder).toUtf8());
    config.close();
    daemon_ = std::make_unique<QProcess>();
    daemon_->start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    if (!daemon_->waitForStarted(5000))
        return;
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->kill();
        daemon_->waitForFinished(5000);
    }
}

struct FakePortal::State {
    std::mutex lock;
    QHash<QString, quint32> values;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    bool serving = false;
    std::thread thread;

    GVariant* value(const gchar* space, const gchar* key) {
        std::lock_guard guard(lock);
        const auto found = values.constFind(QString::fromUtf8(key));
        if (g_strcmp0(space, appearance) != 0 || found == values.constEnd())
            return nullptr;
        return g_variant_new_uint32(*found);
    }

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* state = static_cast<State*>(self);
        if (g_strcmp0(method, "ReadAll") == 0) {
            GVariantBuilder all;
            g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
            GVariantBuilder values;
            g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
            {
                std::lock_guard guard(state->lock);
                for (auto each = state->values.cbegin(); each != state->values.cend(); ++each)
                    g_variant_builder_add(&values, "{sv}", each.key().toUtf8().constData(),
                                          g_variant_new_uint32(each.value()));
            }
            g_variant_builder_add(&all, "{sa{sv}}", appearance, &values);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
            return;
        }
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &space, &key);
        GVariant* found = state->value(space, key);
        if (!found) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "no such setting");
            return;
        }
        // Read wraps the value once more than ReadOne.
        GVariant* answer = g_strcmp0(method, "Read") == 0 ? g_variant_new_variant(found) : found;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", answer));
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                              gpointer) {
        return g_variant_new_uint32(2);
    }

    void run(const QString& address, std::promise<void>& ready) {
        context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        bus = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
            static const GDBusInterfaceVTable table = {&State::call, &State::property, nullptr, {}};
            const guint object =
                g_dbus_connection_register_object(bus, path, node->interfaces[0], &table, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* owned = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (owned) {
                guint32 result = 0;
                g_variant_get(owned, "(u)", &result);
                serving = object != 0 && result == 1;   // the primary owner
                g_variant_unref(owned);
            }
        }
        ready.set_value();
        g_main_loop_run(loop);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

FakePortal::FakePortal(const QString& busAddress, const QHash<QString, quint32>& appearance)
    : state_(std::make_unique<State>()) {
    state_->values = appearance;
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    state_->thread = std::thread([this, busAddress, &ready] { state_->run(busAddress, ready); });
    started.wait();
}

FakePortal::~FakePortal() {
    g_main_loop_quit(state_->loop);
    g_main_context_wakeup(state_->context);
    state_->thread.join();
}

bool FakePortal::serving() const {
    return state_->serving;
}

void FakePortal::set(const QString& key, quint32 value) {
    {
        std::lock_guard guard(state_->lock);
        state_->values.insert(key, value);
    }
    g_dbus_connection_emit_signal(
        state_->bus, nullptr, path, settings, "SettingChanged",
        g_variant_new("(ssv)", appearance, key.toUtf8().constData(), g_variant_new_uint32(value)), nullptr);
}
