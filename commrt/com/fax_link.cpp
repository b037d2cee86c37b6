// The fax manager's DDE link: asking it to let go of a port, and whether it is busy.
#include <windows.h>
#include <ddeml.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "com_internal.h"

namespace lk {

namespace {

constexpr char kService[] = "FXMGR32";
constexpr char kTopic[] = "Control";
constexpr char kStatusItem[] = "Status";
constexpr char kGoIdle[] = "GoIdle";
constexpr DWORD kRequestTimeoutMs = 2000;
constexpr DWORD kExecuteTimeoutMs = 5000;
constexpr DWORD kStatusBytes = 32;

std::atomic<bool> g_in_progress{false};

// One DDEML client instance with its conversation and string handles.
class FaxConversation {
public:
    FaxConversation() {
        if (DdeInitializeA(&m_instance, reinterpret_cast<PFNCALLBACK>(DdeCallback), APPCMD_CLIENTONLY, 0) !=
            DMLERR_NO_ERROR) {
            m_instance = 0;
            return;
        }
        m_service = DdeCreateStringHandleA(m_instance, kService, CP_WINANSI);
        m_topic = DdeCreateStringHandleA(m_instance, kTopic, CP_WINANSI);
        m_item = DdeCreateStringHandleA(m_instance, kStatusItem, CP_WINANSI);
        if (m_service && m_topic) m_conversation = DdeConnect(m_instance, m_service, m_topic, nullptr);
    }
    ~FaxConversation() {
        if (!m_instance) return;
        if (m_conversation) DdeDisconnect(m_conversation);
        for (HSZ text : {m_service, m_topic, m_item})
            if (text) DdeFreeStringHandle(m_instance, text);
        DdeUninitialize(m_instance);
    }
    FaxConversation(const FaxConversation&) = delete;
    FaxConversation& operator=(const FaxConversation&) = delete;

    bool Initialised() const { return m_instance != 0; }
    bool Connected() const { return m_conversation != nullptr; }

    // The trimmed status answer; empty when there was none.
    std::string Status() {
        if (!m_conversation || !m_item) return {};
        HDDEDATA data = DdeClientTransaction(nullptr, 0, m_conversation, m_item, CF_TEXT, XTYP_REQUEST,
                                             kRequestTimeoutMs, nullptr);
        if (!data) return {};
        char text[kStatusBytes + 1] = {};
        DdeGetData(data, reinterpret_cast<BYTE*>(text), kStatusBytes, 0);
        DdeFreeDataHandle(data);
        std::string answer(text, strnlen(text, kStatusBytes));
        while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) answer.pop_back();
        return answer;
    }

    // The answer to a request made right after a command can be lost while the command's
    // acknowledgement is still on its way; the request is made again after letting it arrive.
    std::string StatusAfterCommand() {
        constexpr int kTries = 3;
        constexpr DWORD kSettleMs = 50;
        std::string answer;
        for (int i = 0; i < kTries && answer.empty(); ++i) {
            const DWORD start = GetTickCount();
            MSG msg;
            while (GetTickCount() - start < kSettleMs) {
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_QUIT) {
                        PostQuitMessage(static_cast<int>(msg.wParam));
                        return Status();
                    }
                    DispatchMessageA(&msg);
                }
                Sleep(5);
            }
            answer = Status();
        }
        return answer;
    }

    void GoIdle() {
        if (!m_conversation) return;
        DdeClientTransaction(reinterpret_cast<BYTE*>(const_cast<char*>(kGoIdle)), sizeof kGoIdle,
                             m_conversation, nullptr, CF_TEXT, XTYP_EXECUTE, kExecuteTimeoutMs, nullptr);
    }

private:
    DWORD m_instance = 0;
    HSZ m_service = nullptr;
    HSZ m_topic = nullptr;
    HSZ m_item = nullptr;
    HCONV m_conversation = nullptr;
};

constexpr int16_t kFaxKeepsPort = 6;
constexpr int16_t kNoFaxManager = -1;

}  // namespace

}  // namespace lk

using namespace lk;

extern "C" {

int16_t LKAPI ComTelvioDown(SESSION_RECORD* session, uint32_t) {
    try {
        // A call made from a message dispatched during the DDE wait must not start a second one.
        if (g_in_progress.exchange(true)) return 0;
        int16_t result = kFaxKeepsPort;
        {
            FaxConversation fax;
            if (fax.Initialised()) {
                if (!fax.Connected()) {
                    result = kNoFaxManager;
                } else if (fax.Status() == "ACTIVE") {
                    fax.GoIdle();
                    if (fax.StatusAfterCommand() == "IDLE") {
                        NotifyClient(session, kNotifyConnectAccepted, 0);
                        result = 0;
                    }
                }
            }
        }
        g_in_progress = false;
        return result;
    } catch (...) {
        g_in_progress = false;
        return kFaxKeepsPort;
    }
}

uint16_t LKAPI cnctIsFaxManagerBusy(void*, uint32_t) {
    try {
        FaxConversation fax;
        return fax.Connected() && fax.Status() == "BUSY" ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HDDEDATA CALLBACK DdeCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return type == XTYP_ADVDATA ? reinterpret_cast<HDDEDATA>(DDE_FACK) : nullptr;
}

}  // extern "C"
