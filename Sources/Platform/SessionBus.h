#pragma once

#include <QString>

// The session bus of this login: $DBUS_SESSION_BUS_ADDRESS, else the bus socket in the runtime
// folder; never one started for the occasion. Empty when there is none.
QString sessionBusAddress();
