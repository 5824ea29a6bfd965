/*
 * Runs a private D-Bus daemon and plays desktop services on it, so that code which asks the
 * session bus can be tested without the real desktop. The generic service connects, registers its
 * object and claims its name on a thread of its own, while its constructor waits for the outcome.
 * Calls then reach the answer function on that thread, whereas changed values and signals come
 * from the test's thread, which is why the portal keeps its values under a lock. The bus must be
 * up before a service is built on its address.
 */
#include "Support/FakePortal.h"

#include <gio/gio.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

// GDBus checks incoming calls against this description and refuses an unknown method or wrong
// argument types itself, so the answer function meets just the three methods listed here.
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
    socketFolder_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/brevanto-bus-XXXXXX"));
    if (!socketFolder_->isValid())
        return;
    // The daemon reads the file once it starts, so the text is written and closed before that; %1
    // becomes the short socket folder.
    config.write(QString::fromUtf8(busConfig).arg(socketFolder_->path()).toUtf8());
    config.close();
    daemon_ = std::make_unique<QProcess>();
    daemon_->start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    if (!daemon_->waitForStarted(5000))
        return;
    // Waits until a whole line has come. A daemon that exits or stays silent for five seconds ends
    // the loop, and with no output the address stays empty.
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

// What the service thread and its owner share. run() creates the context, loop and connection on
// the service thread and frees them there after the loop ends.
struct FakeService::State {
    Answer answer;
    Property property;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    QByteArray path;
    bool serving = false;
    std::thread thread;

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        // Runs on the service thread, so whatever the answer function shares with the test's
        // thread must be guarded. Returning the value hands its floating reference to GDBus.
        GVariant* reply = static_cast<State*>(self)->answer(method, parameters);
        if (reply)
            g_dbus_method_invocation_return_value(invocation, reply);
        else
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       "no such value");
    }

    static GVariant* read(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer self) {
        const Property& property = static_cast<State*>(self)->property;
        return property ? property(name) : nullptr;
    }

    void run(const QString& address, const char* name, const char* introspection, std::promise<void>& ready) {
        context = g_main_context_new();
        // GDBus delivers an object's calls to the context that was the thread's default at
        // registration. Without this push they would go to the global context, which this thread
        // does not run.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        bus = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
            static const GDBusInterfaceVTable table = {&State::call, &State::read, nullptr, {}};
            // The object is registered before the name is asked for, so a client that sees the
            // name appear already finds it. Zero means the description did not parse or
            // registration failed, and serving then stays false even if the name is won.
            const guint object = node ? g_dbus_connection_register_object(bus, path.constData(), node->interfaces[0],
                                                                          &table, this, nullptr, nullptr)
                                      : 0;
            if (node)
                g_dbus_node_info_unref(node);
            GVariant* owned = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (owned) {
                guint32 result = 0;
                g_variant_get(owned, "(u)", &result);
                serving = object != 0 && result == 1;   // the primary owner
                g_variant_unref(owned);
            }
        }
        // What serving() reports is settled by now. The waiting constructor may return from here
        // on, and run()'s arguments refer to its parameters and locals, so they must not be
        // touched below.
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

FakeService::FakeService(const QString& busAddress, const char* name, const char* path, const char* introspection,
                         Answer answer, Property property)
    : state_(std::make_unique<State>()) {
    state_->answer = std::move(answer);
    state_->property = std::move(property);
    state_->path = path;
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    state_->thread = std::thread([&] { state_->run(busAddress, name, introspection, ready); });
    started.wait();
}

FakeService::~FakeService() {
    g_main_loop_quit(state_->loop);
    g_main_context_wakeup(state_->context);
    state_->thread.join();
}

bool FakeService::serving() const {
    return state_->serving;
}

// Callable from the test's thread, as a GDBusConnection may be used from several threads. It needs
// the connection to have been made, which serving() implies.
void FakeService::emitSignal(const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(state_->bus, nullptr, state_->path.constData(), interface, signal, parameters,
                                  nullptr);
}

// service_ is declared last: it starts answering when the values are ready, and its thread has
// ended before the values and the lock are destroyed.
FakePortal::FakePortal(const QString& busAddress, const QHash<QString, quint32>& appearance)
    : values_(appearance),
      service_(
          busAddress, "org.freedesktop.portal.Desktop", path, introspection,
          [this](const char* method, GVariant* parameters) { return answer(method, parameters); },
          [](const char*) { return g_variant_new_uint32(2); }) {
}

// Gives a new floating value, or nullptr for another namespace or an unknown key, which the
// service turns into an error reply.
GVariant* FakePortal::value(const char* space, const char* key) {
    std::lock_guard guard(lock_);
    const auto found = values_.constFind(QString::fromUtf8(key));
    if (g_strcmp0(space, appearance) != 0 || found == values_.constEnd())
        return nullptr;
    return g_variant_new_uint32(*found);
}

GVariant* FakePortal::answer(const char* method, GVariant* parameters) {
    if (g_strcmp0(method, "ReadAll") == 0) {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
        {
            std::lock_guard guard(lock_);
            for (auto each = values_.cbegin(); each != values_.cend(); ++each)
                g_variant_builder_add(&values, "{sv}", each.key().toUtf8().constData(),
                                      g_variant_new_uint32(each.value()));
        }
        g_variant_builder_add(&all, "{sa{sv}}", appearance, &values);
        return g_variant_new("(a{sa{sv}})", &all);
    }
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    GVariant* found = value(space, key);
    if (!found)
        return nullptr;
    // Read wraps the value once more than ReadOne.
    GVariant* answer = g_strcmp0(method, "Read") == 0 ? g_variant_new_variant(found) : found;
    // The "(v)" adds a layer itself: for a value of 1 ReadOne sends a variant holding 1, Read a
    // variant holding a variant holding 1.
    return g_variant_new("(v)", answer);
}

void FakePortal::set(const QString& key, quint32 value) {
    {
        // The value is stored before the signal goes out, so a client that reads again on the
        // signal gets the new one.
        std::lock_guard guard(lock_);
        values_.insert(key, value);
    }
    service_.emitSignal(settings, "SettingChanged",
                        g_variant_new("(ssv)", appearance, key.toUtf8().constData(), g_variant_new_uint32(value)));
}

// The path follows from the name: org.freedesktop.ScreenSaver is served at
// /org/freedesktop/ScreenSaver. The byte arrays are declared before service_, so they exist when
// it is built from their pointers.
FakeScreenSaver::FakeScreenSaver(const QString& busAddress, const QString& name, bool active)
    : name_(name.toUtf8()),
      path_((QStringLiteral("/") + QString(name).replace(u'.', u'/')).toUtf8()),
      introspection_(QStringLiteral(R"(<node><interface name="%1"><method name="GetActive">
<arg type="b" name="active" direction="out"/></method></interface></node>)")
                         .arg(name)
                         .toUtf8()),
      service_(busAddress, name_.constData(), path_.constData(), introspection_.constData(),
               [active](const char*, GVariant*) { return g_variant_new("(b)", gboolean(active)); }) {
}
