// The second process of a split session (LINKORA.exe --port-server WINDOW).
#pragma once

#include <windows.h>

namespace linkora {

// Posted by the port server to the terminal's session window, wParam its own window, once it
// takes requests.
constexpr UINT kPortServerReady = WM_APP + 2;
// The WM_COPYDATA kind of the characters that the port server's data loop shows.
constexpr ULONG_PTR kShownData = 0x4C4B5348;

// Serves the session of the terminal whose session window is client; returns the exit code.
int RunPortServer(HWND client);

}  // namespace linkora
