// Plain values into and out of sd-bus messages; inside the bus library only.
#pragma once

#include <systemd/sd-bus.h>

#include <vector>

#include "platform/dbus/dbus_value.h"

namespace platform::dbus {

// Appends the values; a negative errno when one does not fit its type.
int AppendValues(sd_bus_message* message, const std::vector<Value>& values);
// Reads every remaining value of the message (or of the container it is in); a negative errno on a damaged one.
int ReadValues(sd_bus_message* message, std::vector<Value>& values);

}  // namespace platform::dbus
