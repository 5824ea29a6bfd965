/*
 * Derives the address from the environment without connecting; only the fallback path is checked
 * for existence.
 */
#include "Platform/SessionBus.h"

#include <gio/gio.h>

#include <QFileInfo>

QString sessionBusAddress() {
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {};
    const QByteArray path = (runtime + QStringLiteral("/bus")).toLocal8Bit();
    // Characters such as a comma or semicolon would otherwise be read as address syntax.
    gchar* escaped = g_dbus_address_escape_value(path.constData());
    const QString address = QStringLiteral("unix:path=") + QString::fromUtf8(escaped);
    g_free(escaped);
    return address;
}
