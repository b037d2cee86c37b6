// The DDE conversation behind every automation call: the handle's record, its hidden window,
// one request and its wait, sleeping, and the start and end of the conversation.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "command_text.h"
#include "lk_auto.h"

namespace lkauto {

// How many data bytes a request's reply is to deliver.
enum class Expect : std::uint16_t { Ack = 0, Word = 2, Long = 4, Text = 256 };

struct RequestOptions {
    std::uint16_t expected = 0;              // data bytes; 0 takes an acknowledgement
    std::optional<std::int64_t> extra_time;  // beyond the 5000 ms; -5000 waits without limit
};

// Sends |command| (nothing: -2) and waits for its answer; |reply| receives the data.
int Request(LKAUTO handle, const std::optional<std::string>& command, const RequestOptions& options,
            Reply* reply = nullptr);

// Remembers the session number in the handle (after "SetSession" succeeded).
void KeepSession(LKAUTO handle, std::int32_t session);

LKAUTO Initialize(HWND owner, HINSTANCE caller, const char* command_line);
int Terminate(LKAUTO handle);
HWND WindowOf(LKAUTO handle);
bool SetIdle(LKAUTO handle, LKAUTO_IDLEPROC idle);
int Sleep(LKAUTO handle, std::int32_t milliseconds);
bool Valid(LKAUTO handle);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void OnLoad(HINSTANCE module);
void OnUnload();

}  // namespace lkauto
