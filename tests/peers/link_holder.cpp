// A client that takes one request block of a link of its own, says so by setting the event
// named on its command line, and then waits to be killed while it still holds the block.
#include <windows.h>

#include "lk_server_host.h"
#include "lkutil.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    SESSION_RECORD session{};
    SERVER_LINK link{};
    if (!lk::CreateServerLink(&link, &session, GetDesktopWindow())) return 3;
    session.server_link = &link;
    if (!serverGetRequestBlock(&link)) return 4;
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (!held) return 5;
    SetEvent(held);
    Sleep(INFINITE);
    return 0;
}
