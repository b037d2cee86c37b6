// The entry points that every device library built on PortDevice answers alike. A library links
// device_exports.cpp and supplies its own device and identity here; it writes only the entry
// points that differ (dialog, line settings, special commands, deactivation, types and labels).
#pragma once

#include "lk_com.h"
#include "port_device.h"

namespace lkdev {

struct DeviceIdentity {
    const char* name;  // answered by DeviceGetInfo
    int settingsItem;  // the session item that holds the device's settings
};

// Supplied by each library.
PortDevice* NewDevice(COM_HANDLE com);
extern const DeviceIdentity kIdentity;

inline PortDevice* Of(DEVICE_DATA data) {
    return static_cast<PortDevice*>(data);
}

}  // namespace lkdev
