// A small modal dialog of labelled number fields, built in memory, through which the stand-in
// device libraries let the user change their settings (DeviceDialog).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lkdev {

struct DialogField {
    std::string label;
    uint32_t value;
    uint32_t minimum;
    uint32_t maximum;
    bool letter = false;  // one character, its code the value
};

// Shows the dialog over owner; true when the user pressed OK with every value in its range, the
// fields then holding the new values.
bool RunSettingsDialog(HWND owner, const std::string& caption, std::vector<DialogField>* fields);

// The control id of field i's edit box.
constexpr int kFirstFieldId = 100;

}  // namespace lkdev
