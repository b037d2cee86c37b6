// The modem connection driver LKXWSTD.dll: what it offers beyond the connection-driver entry points
// of lk_cnct.h, and the blocks it hands to other modules.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "lk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// One entry of the list cnctdrvGetModemList hands out; the driver owns the list and its texts.
typedef struct MODEM_LIST_ENTRY {
    const char* display_name;
    const char* device_name;  // the TAPI port number in decimal, else the modem-database tag
} MODEM_LIST_ENTRY;

// A message for the connect window from the other process of a split session, carried as the
// token of a shared block with notification 30024 (24 bytes, little-endian).
typedef struct CNCT_MODEM_MESSAGE {
    uint32_t message;
    uint32_t wparam;
    uint32_t lparam;
    uint32_t cancelled;
    uint32_t saved_speed;
    uint32_t attempt;
} CNCT_MODEM_MESSAGE;

// The device name of a cable or null modem: no modem commands at all.
#define MODEM_DIRECT_DEVICE "96000050"

// Returns the entry count, not a status; *list points at the entries.
uint32_t LKAPI cnctdrvGetModemList(void** list);
// Runs one step of the hang-up; a non-zero restart runs only its closing step.
uint16_t LKAPI cnctdrvDoDisconnect(void* data, uint32_t restart);
uint16_t LKAPI cnctdrvSetSpeaker(void* data, uint32_t on);
uint16_t LKAPI cnctdrvQuerySpeaker(void* data, uint16_t* on);

INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#ifdef __cplusplus
}
static_assert(sizeof(CNCT_MODEM_MESSAGE) == 24);
#endif
