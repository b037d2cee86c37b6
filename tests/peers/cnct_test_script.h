// What the scripted connection driver (tests/peers/cnct_driver.cpp) answers, and what it saw.
#pragma once

#include <stdint.h>

constexpr int kCnctTestLogLines = 128;
constexpr int kCnctTestLogSize = 320;
constexpr uint32_t kCnctTestCountries = 4;
constexpr uint16_t kCnctTestDriverItem = 5000;  // the item the driver writes when asked to save

// The driver's settings block, exchanged with its server-side twin.
struct CnctTestSettings {
    char device[80];
    char destination[266];
    char xtra[40];
    char number[24];
    char area[8];
    uint32_t index;
    uint32_t country_count;
    uint32_t country_code[kCnctTestCountries];
    uint32_t country_id[kCnctTestCountries];
    uint16_t tone_pulse;
};
static_assert(sizeof(CnctTestSettings) <= 500, "a settings block travels in one request");

struct CnctTestScript {
    uint16_t init_result;
    uint16_t destroy_result;
    uint32_t link_id_override;
    uint16_t destination_result;
    uint16_t connect_result;
    int32_t port_held;  // this many connects find the port held (6) first
    uint16_t dialog_result;
    uint16_t setter_result;
    uint16_t write_result;
    uint16_t check_result;
    uint16_t config_result;
    int32_t log_count;
    char log[kCnctTestLogLines][kCnctTestLogSize];
};
