// A stand-in fax manager: the DDE service "FXMGR32", topic "Control". Its "Status" item answers
// the first argument until "GoIdle" is executed, then the second. A window titled with the third
// argument appears once the service is registered.
//   fax_manager.exe STATUS STATUS_AFTER_GOIDLE TITLE
#include <windows.h>
#include <ddeml.h>

#include <cstring>
#include <string>

namespace {

DWORD g_instance = 0;
HSZ g_topic = nullptr;
HSZ g_item = nullptr;
// The text for the next "Status" request. A "GoIdle" overwrites it with g_after, and nothing puts
// the first value back.
std::string g_status;
std::string g_after;

// DDEML calls this on the thread that initialised it, while main pumps messages, so the globals
// need no lock.
HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV, HSZ topic, HSZ item, HDDEDATA data, ULONG_PTR,
                           ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT:
            // A connect is answered with a plain true or false carried in the handle type, true
            // when the topic is ours.
            return reinterpret_cast<HDDEDATA>(
                static_cast<ULONG_PTR>(DdeCmpStringHandles(topic, g_topic) == 0));
        case XTYP_REQUEST:
            if (format != CF_TEXT || DdeCmpStringHandles(item, g_item) != 0) return nullptr;
            // The size counts the terminating zero, so the client gets a complete C string. The
            // handle copies the text, and a later change of g_status does not alter an answer
            // already given.
            return DdeCreateDataHandle(g_instance, reinterpret_cast<BYTE*>(g_status.data()),
                                       static_cast<DWORD>(g_status.size() + 1), 0, g_item, CF_TEXT, 0);
        case XTYP_EXECUTE: {
            // Zeroed and filled with at most 31 bytes, so the command is terminated whatever the
            // client sends.
            char command[32] = {};
            DdeGetData(data, reinterpret_cast<BYTE*>(command), sizeof command - 1, 0);
            if (std::strcmp(command, "GoIdle") != 0) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            g_status = g_after;
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
        default: return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    g_status = argv[1];
    g_after = argv[2];
    // Comes first because it provides g_instance, which the string handles and the registration
    // below need.
    if (DdeInitializeA(&g_instance, Callback,
                       APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                       0) != DMLERR_NO_ERROR)
        return 3;
    HSZ service = DdeCreateStringHandleA(g_instance, "FXMGR32", CP_WINANSI);
    g_topic = DdeCreateStringHandleA(g_instance, "Control", CP_WINANSI);
    g_item = DdeCreateStringHandleA(g_instance, "Status", CP_WINANSI);
    if (!DdeNameService(g_instance, service, nullptr, DNS_REGISTER)) return 4;
    HWND window = CreateWindowA("STATIC", argv[3], WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    MSG msg;
    while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Posted messages that end the program are caught here before they are dispatched, so the
        // service is unregistered below on the way out.
        if (msg.message == WM_CLOSE || (msg.hwnd == window && msg.message == WM_USER)) break;
        DispatchMessageA(&msg);
    }
    DdeNameService(g_instance, service, nullptr, DNS_UNREGISTER);
    DdeUninitialize(g_instance);
    return 0;
}
