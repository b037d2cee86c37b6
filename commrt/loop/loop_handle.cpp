// Data-loop handle: creation, holds and controls, the remote-input chain, the put-back stack,
// the options and their session items.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>

#include "loop_com.h"
#include "loop_record.h"

namespace lk {

namespace {

constexpr uint16_t kStatusIdle = 0;

std::atomic<uint32_t> g_next_token{0};

// A token no other handle of this process has; the process id keeps those of two processes apart.
uint32_t NewToken() {
    uint32_t token;
    do {
        token = (GetCurrentProcessId() << 20) ^ (g_next_token.fetch_add(1) + 1) ^ (GetTickCount() << 12);
    } while (token == 0);
    return token;
}

using QueryStatusFunction = uint16_t(LKAPI*)(void* connection, uint16_t* status);

}  // namespace

bool IsLinkedClient(const CLOOP_HANDLE* h) {
    return h && !h->local && h->link;
}

HWND LoopWindow(const CLOOP_HANDLE* h) {
    if (!h || !h->session) return nullptr;
    if (h->session->server_link) return h->session->server_link->server_window;
    return h->session->session_window;
}

void WakeLoop(const CLOOP_HANDLE* h) {
    if (InSendMessage()) PostMessageA(LoopWindow(h), WM_USER, 0, 0);
}

int ConnectionStatus(const CLOOP_HANDLE* h) {
    // The connection manager lives in this library too; it is asked by name, so that the loop
    // does not depend on how far the session's connection has been set up.
    static const auto query = reinterpret_cast<QueryStatusFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("LKUTIL.dll"), "cnctQueryStatus")));
    if (!h || !h->session || !h->session->cnct_handle || !query) return -1;
    uint16_t status = 0;
    if (query(h->session->cnct_handle, &status) != 0) return -1;
    return status;
}

}  // namespace lk

using namespace lk;

namespace {

void SetOption(CLOOP_HANDLE* h, LoopOption option, int32_t value) {
    if (!h) return;
    h->options.Set(option, value);
    if (IsLinkedClient(h)) CLoopPutData(h, OptionPosition(option), kOptionSize);
}

int32_t GetOption(CLOOP_HANDLE* h, LoopOption option) {
    if (!h) return 0;
    if (IsLinkedClient(h)) CLoopGetData(h, OptionPosition(option), kOptionSize);
    return h->options.Get(option);
}

void FreeChain(CLOOP_HANDLE* h) {
    for (RMT_INPUT_NODE* node = h->chain; node;) {
        RMT_INPUT_NODE* next = node->next;
        delete node;
        node = next;
    }
    h->chain = h->chain_next = nullptr;
}

bool ReadItem(SF_CONTEXT settings, uint16_t item, int32_t* value) {
    int16_t stored = 0;
    uint32_t size = sizeof stored;
    if (sfGetItem(settings, item, &size, &stored) != SFC_OK || size == 0) return false;
    *value = stored;
    return true;
}

}  // namespace

extern "C" {

CLOOP_HANDLE* LKAPI CLoopCreateHandle(SESSION_RECORD* session, int32_t local) {
    auto* h = new (std::nothrow) CLOOP_HANDLE;
    if (!h) return nullptr;
    h->signature = kLoopSignature;
    h->token = NewToken();
    h->session = session;
    if (session) {
        h->terminal = static_cast<LOOP_TERMINAL*>(session->terminal);
        h->com = session->com_handle;
    }
    h->send_holds = CLOOP_SND_OUTPUT;
    h->local = local != 0;
    h->putback.fill(CLOOP_NO_CHAR);
    if (h->local) {
        h->receive_table.reset(new (std::nothrow) TranslationTable(IdentityTable()));
        h->send_table.reset(new (std::nothrow) TranslationTable(IdentityTable()));
        if (!h->receive_table || !h->send_table) {
            delete h;
            return nullptr;
        }
    }
    return h;
}

void LKAPI CLoopDestroyHandle(CLOOP_HANDLE** handle) {
    if (!handle || !*handle) return;
    CLOOP_HANDLE* h = *handle;
    // Timers would otherwise fire on freed memory.
    TimerDestroy(&h->receive_timer);
    TimerDestroy(&h->delay_timer);
    StopProgress(h);
    FreeOutput(h);
    FreeChain(h);
    FreeLearn(h);
    h->signature = 0;
    delete h;
    *handle = nullptr;
}

int LKAPI CLoopInitialize(CLOOP_HANDLE* h) {
    if (!h) return CLOOP_FAILED;
    h->control = 0;
    h->receive_holds = 0;
    h->send_holds = CLOOP_SND_OUTPUT;
    h->receive_signalled = false;
    if (HANDLE event = ComReceiveEvent(h->com)) ResetEvent(event);
    return CLoopClearOutput(h);
}

void LKAPI CLoopRcvControl(CLOOP_HANDLE* h, int32_t on, uint32_t flags) {
    if (!h) return;
    if (flags == CLOOP_RCV_LINKED_HOLD) {
        if (!h->link) return;
        flags = CLOOP_RCV_COUNTED;
    }
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardControl(h, CLOOP_OP_RCV_CONTROL, on, flags);
        return;
    }
    if (flags == CLOOP_RCV_COUNTED) {
        if (on == 1)
            ++h->counted;
        else if (on == 0 && h->counted > 0)
            --h->counted;
        if (!h->override_on) {
            if (h->counted > 0)
                h->receive_holds |= CLOOP_RCV_COUNTED;
            else
                h->receive_holds &= ~CLOOP_RCV_COUNTED;
        }
    } else if (flags == CLOOP_RCV_EVENT) {
        if (HANDLE event = ComReceiveEvent(h->com)) {
            if (on == 1) {
                h->receive_signalled = false;
                ResetEvent(event);
            } else {
                SetEvent(event);
                h->receive_signalled = true;
            }
        }
    } else if (on == 1) {
        h->receive_holds |= static_cast<uint16_t>(flags);
    } else if (on == 0) {
        h->receive_holds &= static_cast<uint16_t>(~flags);
    }
    WakeLoop(h);
}

void LKAPI CLoopOverrideControl(CLOOP_HANDLE* h, int32_t on) {
    if (!h) return;
    h->override_on = on != 0;
    if (h->counted > 0) {
        if (h->override_on)
            h->receive_holds &= ~CLOOP_RCV_COUNTED;
        else
            h->receive_holds |= CLOOP_RCV_COUNTED;
    }
    WakeLoop(h);
}

void LKAPI CLoopSndControl(CLOOP_HANDLE* h, int32_t on, uint32_t flags) {
    if (!h) return;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardControl(h, CLOOP_OP_SND_CONTROL, on, flags);
        return;
    }
    if (on == 1) {
        h->send_holds |= static_cast<uint16_t>(flags);
    } else if (on == 0) {
        h->send_holds &= static_cast<uint16_t>(~flags);
        if ((flags & CLOOP_SND_OUTPUT) && ConnectionStatus(h) == kStatusIdle)
            h->send_holds |= CLOOP_SND_NOT_CONNECTED;
    }
    WakeLoop(h);
}

void LKAPI CLoopControl(CLOOP_HANDLE* h, int32_t on, uint32_t flags) {
    if (!h) return;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardControl(h, CLOOP_OP_CONTROL, on, flags);
        return;
    }
    if (flags & CLOOP_CONTROL_OUTPUT_ENABLE) {
        if (on == 1) {
            h->output_enabled = true;
            h->send_holds &= ~CLOOP_SND_NOT_CONNECTED;
        } else {
            h->output_enabled = false;
            CLoopClearOutput(h);
        }
        flags &= ~CLOOP_CONTROL_OUTPUT_ENABLE;
    }
    if (flags & CLOOP_CONTROL_SILENT) h->silent = on == 1;
    if (on == 1)
        h->control |= static_cast<uint16_t>(flags);
    else if (on == 0)
        h->control &= static_cast<uint16_t>(~flags);
    WakeLoop(h);
}

RMT_INPUT_NODE* LKAPI CLoopRegisterRmtInputChain(CLOOP_HANDLE* h, RMT_INPUT_CALLBACK callback, uintptr_t user,
                                                 int32_t position) {
    if (!h || !callback) return nullptr;
    auto* node = new (std::nothrow) RMT_INPUT_NODE;
    if (!node) return nullptr;
    node->loop = h;
    node->callback = callback;
    node->user = user;
    if (position == RMT_INPUT_FRONT || !h->chain) {
        node->next = h->chain;
        if (h->chain) h->chain->previous = node;
        h->chain = node;
    } else {
        RMT_INPUT_NODE* tail = h->chain;
        while (tail->next) tail = tail->next;
        tail->next = node;
        node->previous = tail;
    }
    return node;
}

void LKAPI CLoopUnregisterRmtInputChain(RMT_INPUT_NODE* node) {
    if (!node || !node->loop) return;
    CLOOP_HANDLE* h = node->loop;
    // The walk may be inside a callback: its next step moves past this node.
    if (h->chain_next == node) h->chain_next = node->next;
    if (node->previous)
        node->previous->next = node->next;
    else
        h->chain = node->next;
    if (node->next) node->next->previous = node->previous;
    delete node;
}

void LKAPI cloopPutback(CLOOP_HANDLE* h, int16_t character) {
    if (!h) return;
    for (size_t i = h->putback.size() - 1; i > 0; --i) h->putback[i] = h->putback[i - 1];
    h->putback[0] = character;
}

int16_t LKAPI cloopGetPutback(CLOOP_HANDLE* h) {
    if (!h) return CLOOP_NO_CHAR;
    const int16_t first = h->putback[0];
    for (size_t i = 0; i + 1 < h->putback.size(); ++i) h->putback[i] = h->putback[i + 1];
    h->putback.back() = CLOOP_NO_CHAR;
    return first;
}

#define LK_LOOP_OPTION(Name, Option)                            \
    int32_t LKAPI CLoopGet##Name(CLOOP_HANDLE* h) {             \
        return GetOption(h, LoopOption::Option);                \
    }                                                           \
    void LKAPI CLoopSet##Name(CLOOP_HANDLE* h, int32_t value) { \
        SetOption(h, LoopOption::Option, value);                \
    }
LK_LOOP_OPTION(Priority, Priority)
LK_LOOP_OPTION(SendCRLF, SendCrLf)
LK_LOOP_OPTION(ExpandBlankLines, ExpandBlankLines)
LK_LOOP_OPTION(LocalEcho, LocalEcho)
LK_LOOP_OPTION(WaitChar, WaitChar)
LK_LOOP_OPTION(ExpandTabsOut, ExpandTabsOut)
LK_LOOP_OPTION(TabSizeOut, TabSizeOut)
LK_LOOP_OPTION(LineDelay, LineDelay)
LK_LOOP_OPTION(CharDelay, CharDelay)
LK_LOOP_OPTION(AddLF, AddLf)
LK_LOOP_OPTION(ASCII7, Ascii7)
LK_LOOP_OPTION(Echoplex, Echoplex)
LK_LOOP_OPTION(WrapLines, WrapLines)
LK_LOOP_OPTION(ShowHex, ShowHex)
LK_LOOP_OPTION(TabSizeIn, TabSizeIn)
#undef LK_LOOP_OPTION

int32_t LKAPI CLoopGetLineWait(CLOOP_HANDLE* h) {
    return GetOption(h, LoopOption::LineWait);
}

void LKAPI CLoopSetLineWait(CLOOP_HANDLE* h, int32_t value) {
    SetOption(h, LoopOption::LineWait, value);
    // A linked client's server copy releases its hold when it takes the value (op 5).
    if (h && h->local) CLoopSndControl(h, 0, CLOOP_SND_LINE_WAIT);
}

int LKAPI CLoopReadSysFile(CLOOP_HANDLE* h) {
    if (!h || !h->session || !h->session->settings) return CLoopClearSysFile(h);
    SF_CONTEXT settings = h->session->settings;
    for (const LoopOptionRule& rule : kLoopOptionRules) {
        int32_t value;
        if (!ReadItem(settings, rule.item, &value)) continue;
        if (rule.option == LoopOption::LineWait)
            CLoopSetLineWait(h, value);
        else
            SetOption(h, rule.option, value);
    }
    int32_t receive = 0, send = 0;
    ReadItem(settings, CLOOP_ITEM_RECEIVE_TRANSLATION, &receive);
    ReadItem(settings, CLOOP_ITEM_SEND_TRANSLATION, &send);
    char name[kFileNameField + 1] = {};
    uint32_t size = kFileNameField;
    if (sfGetItem(settings, CLOOP_ITEM_TRANSLATION_FILE, &size, name) == SFC_OK) {
        name[size < kFileNameField ? size : kFileNameField - 1] = '\0';
        name[kFileNameField - 1] = '\0';
        const HANDLE file =
            name[0] ? CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE) {
            receive = send = 0;
            name[0] = '\0';
        } else {
            CloseHandle(file);
        }
        CLoopSetTranslation(h, receive, send, name);
    }
    CLoopClearSysFile(h);
    return CLOOP_DONE;
}

int LKAPI CLoopWriteSysFile(CLOOP_HANDLE* h) {
    if (!h) return 0;
    SF_CONTEXT settings = h->session ? h->session->settings : nullptr;
    if (!settings) return SFC_NULL_CONTEXT;
    for (const LoopOptionRule& rule : kLoopOptionRules) {
        const int16_t value = static_cast<int16_t>(GetOption(h, rule.option));
        if (const int r = sfPutItem(settings, rule.item, sizeof value, &value); r != SFC_OK) return r;
    }
    int32_t receive = 0, send = 0;
    uint32_t size = kFileNameField;
    char name[kFileNameField + 1] = {};
    CLoopGetTranslation(h, &receive, &send, &size, name);
    name[kFileNameField - 1] = '\0';
    const int16_t switches[] = {static_cast<int16_t>(receive), static_cast<int16_t>(send)};
    if (const int r = sfPutItem(settings, CLOOP_ITEM_RECEIVE_TRANSLATION, 2, &switches[0]); r != SFC_OK)
        return r;
    if (const int r = sfPutItem(settings, CLOOP_ITEM_SEND_TRANSLATION, 2, &switches[1]); r != SFC_OK)
        return r;
    const int r =
        sfPutItem(settings, CLOOP_ITEM_TRANSLATION_FILE, static_cast<uint32_t>(std::strlen(name) + 1), name);
    // Only what was stored counts as saved.
    if (r == SFC_OK) CLoopClearSysFile(h);
    return r;
}

int LKAPI CLoopCheckSysFile(CLOOP_HANDLE* h) {
    if (!h) return 0;
    if (IsLinkedClient(h)) {
        CLoopGetData(h, kOptionBlockPosition, kOptionBlockSize);
        GetServerString(h);
    }
    if (h->file_name.has_value() != h->saved_file_name.has_value()) return 1;
    if (h->file_name && *h->file_name != *h->saved_file_name) return 1;
    return h->options == h->saved_options ? 0 : 1;
}

int LKAPI CLoopClearSysFile(CLOOP_HANDLE* h) {
    if (h) {
        h->saved_options = h->options;
        h->saved_file_name = h->file_name;
    }
    return CLOOP_DONE;
}

int LKAPI CLoopUpdateSysFile(CLOOP_HANDLE* h) {
    return CLoopCheckSysFile(h) ? CLoopWriteSysFile(h) : 0;
}

}  // extern "C"
