#pragma once

namespace snihoviia {

// Whether the session has a bus for us: the address in DBUS_SESSION_BUS_ADDRESS, or
// the user's bus socket in XDG_RUNTIME_DIR (where libdbus looks without an address).
bool sessionBusPresent();

// Where there is none, joins one that dbus-launch has already started for this display
// (its address is on the display), or else keeps this process from starting one:
// without an address,
// libdbus would run dbus-launch, whose bus outlives us, as soon as anything (Qt's
// accessibility bridge and tray icon among them) asks for the session bus. libdbus
// settles the address once, at its first request; that one is made here while the
// address names a socket that cannot exist, and the environment is put back at once,
// so programs started from here see it as it was. Call once, right after the
// application object is made and before anything asks for the bus.
void startNoSessionBus();

} // namespace snihoviia
