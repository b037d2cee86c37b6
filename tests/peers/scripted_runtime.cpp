// A scripted run time for the connection-driver tests: it exports, under LKUTIL.dll's name, the
// calls a driver makes into the run time, writes each one into a log, answers as the test has
// told it, and lets the test play the data loop's remote-input chain.
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkutil.h"
#include "lk_cloop.h"

namespace {

// What ComDriverSpecial gives back for one command: `result` is its return value and `text` the
// bytes copied into the driver's buffer. The text keeps its own length, so it may contain zero
// bytes, and no terminator is added when it is copied out.
struct PortAnswer {
    uint16_t result;
    std::string text;
};

struct State {
    std::vector<std::string> log;
    std::string queued;  // ComSendChar bytes not yet pushed
    // Keyed by the exact command text.
    std::map<std::string, PortAnswer> answers;
    uint16_t activate_result = 0;
    uint16_t deactivate_result = 0;
    std::string temp_destination;
    std::string system_name = "Test system";
    std::string server_host;  // what the server side holds for a pulled settings block
    uint16_t rpc_result = 0;
    // Borrowed from the test through ScriptReset and handed on by cnctGetSessionHdl; nothing here
    // frees it.
    SESSION_RECORD* session = nullptr;
    int settings_file = 0;
    RMT_INPUT_CALLBACK filter = nullptr;
    uintptr_t filter_user = 0;
    // The one request block that can be lent out; block_taken marks it as lent.
    alignas(16) uint8_t block[SERVER_BLOCK_SIZE] = {};
    bool block_taken = false;
};

// The state is built on the first call and keeps its address for the life of the process. That is
// why &S().filter and S().block can serve as identities, even across a ScriptReset.
State& S() {
    static State state;
    return state;
}

// Two upper-case digits a byte with a space between bytes: "\r\n" becomes "0D 0A". The cast to
// uint8_t matters, because a char of 0x80 or more may be negative and would then index before
// kDigits.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

void Log(std::string event) {
    S().log.push_back(std::move(event));
}

}  // namespace

extern "C" {

// ---- The test's side

void LKAPI ScriptReset(SESSION_RECORD* session) {
    // One assignment restores every default: log, queued bytes, answers and filter are dropped and
    // the block is free again. The session has to be stored afterwards, since the assignment
    // clears it.
    S() = State{};
    S().session = session;
}

// The log, one event a line, and its length; a buffer given takes the log, which is emptied.
uint32_t LKAPI ScriptTakeLog(char* buffer, uint32_t size) {
    std::string all;
    for (const auto& e : S().log) all += e + "\n";
    if (buffer && size) {
        // The log is emptied even when the buffer is too small for it, and the part that did not
        // fit is gone. A call with a null buffer returns the length and keeps the log: for "port
        // open\n" that is 10, so a buffer of 11 takes it whole.
        S().log.clear();
        const size_t n = all.size() < size - 1 ? all.size() : size - 1;
        std::memcpy(buffer, all.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(all.size());
}

// A later answer for the same command replaces the earlier one. A null answer gives an empty text
// whatever answer_size says.
void LKAPI ScriptAnswer(const char* command, uint16_t result, const char* answer, uint32_t answer_size) {
    S().answers[command] = {result, std::string(answer ? answer : "", answer ? answer_size : 0)};
}

void LKAPI ScriptSetActivateResult(uint16_t result) {
    S().activate_result = result;
}
void LKAPI ScriptSetTempDestination(const char* text) {
    S().temp_destination = text;
}
// With result 0, serverRPC writes the host into the block for operation 2. Any other result is
// returned for every operation and leaves the block as the driver filled it.
void LKAPI ScriptSetServer(const char* host, uint16_t result) {
    S().server_host = host;
    S().rpc_result = result;
}
void LKAPI ScriptSetSettingsFile(int handle) {
    S().settings_file = handle;
}

// One received character through the remote-input chain: what passes on, -1 when swallowed,
// -2 when no filter is registered.
int LKAPI ScriptReceive(int16_t character) {
    if (!S().filter) return -2;
    return S().filter(character, S().filter_user);
}

int LKAPI ScriptFilterRegistered(void) {
    return S().filter != nullptr;
}

// ---- The run time's calls

BOOL LKAPI NotifyClient(SESSION_RECORD*, uint32_t code, uint32_t) {
    Log("notify " + std::to_string(code));
    return TRUE;
}

// A block large enough to hold a record adds its window message: code 5 with message 1 and wparam
// 2 logs "notifyex 5 window 1 2". Otherwise the code alone is logged.
BOOL LKAPI NotifyClientEx(SESSION_RECORD* session, uint32_t code, uint32_t data) {
    // The block was given to the session window's process, which is ours.
    std::string event = "notifyex " + std::to_string(code);
    lk::SharedBlock block = lk::SharedBlock::Adopt(data);
    if (block && block.Size() >= sizeof(CnctDlgMsgBlock)) {
        CnctDlgMsgBlock record;
        std::memcpy(&record, block.Data(), sizeof record);
        event += " window " + std::to_string(record.message) + " " + std::to_string(record.wparam);
    }
    (void)session;
    Log(event);
    return TRUE;
}

void* LKAPI serverGetRequestBlock(SERVER_LINK* link) {
    // A second request before the release gets null, just as a null link does.
    if (!link || S().block_taken) return nullptr;
    S().block_taken = true;
    return S().block;
}

// The parts of the block used here are the request class at offset 0, the operation at 4 and an
// 80-byte text at 12. Operation 3 brings a text in, which is logged; operation 2 takes one out.
uint16_t LKAPI serverRPC(SERVER_LINK*, void* block, uint32_t, uint32_t) {
    auto* bytes = static_cast<uint8_t*>(block);
    uint32_t request_class = 0, operation = 0;
    std::memcpy(&request_class, bytes, 4);
    std::memcpy(&operation, bytes + 4, 4);
    std::string event = "rpc " + std::to_string(request_class) + " " + std::to_string(operation);
    if (operation == 3)
        event += " " + std::string(reinterpret_cast<const char*>(bytes + 12),
                                   strnlen(reinterpret_cast<const char*>(bytes + 12), 80));
    Log(event);
    if (operation == 2 && S().rpc_result == 0) {
        // An unterminated 80-byte block: the driver must end the text itself.
        std::memset(bytes + 12, 'x', 80);
        // The host is copied without its terminator: "lab" leaves "lab" followed by 77 'x' bytes.
        std::memcpy(bytes + 12, S().server_host.data(),
                    S().server_host.size() < 80 ? S().server_host.size() : 80);
    }
    return S().rpc_result;
}

uint16_t LKAPI serverReleaseRequestBlock(SERVER_LINK*, void* block) {
    // A pointer other than the lent block is logged too, but does not free the block.
    if (block == S().block) S().block_taken = false;
    Log("release block");
    return 0;
}

BOOL LKAPI CacheDLLInit(void) {
    return TRUE;
}
BOOL LKAPI CacheDLL(HMODULE) {
    return TRUE;
}
BOOL LKAPI CacheDLLDetachNotify(HMODULE) {
    return TRUE;
}
int LKAPI fhLoadCombo(HWND, FH_HANDLE) {
    Log("history load");
    return 0;
}
int LKAPI fhUnloadCombo(HWND, FH_HANDLE) {
    Log("history store");
    return 0;
}
int LKAPI sfGetSF_HANDLE(SF_CONTEXT) {
    return S().settings_file;
}
HWND LKAPI HLPGetFrameHwnd(HWND) {
    return nullptr;
}
HINSTANCE LKAPI GetIniResourceHInst(void) {
    return nullptr;
}

SESSION_RECORD* LKAPI cnctGetSessionHdl(CNCT_HANDLE) {
    return S().session;
}
uint16_t LKAPI cnctQueryTempDestination(CNCT_HANDLE, char* buffer, uint32_t size) {
    // Filled to the brim and unterminated when the text is that long.
    const size_t n = S().temp_destination.size() < size ? S().temp_destination.size() : size;
    // With size 4, "ABCD" fills the buffer and gets no zero, while "ABC" is ended at index 3.
    std::memcpy(buffer, S().temp_destination.data(), n);
    if (n < size) buffer[n] = '\0';
    return 0;
}
uint16_t LKAPI cnctQuerySystemName(CNCT_HANDLE, char* buffer, uint32_t size) {
    // lstrcpynA cuts the name to size - 1 characters and ends it, unlike the temporary destination
    // above.
    lstrcpynA(buffer, S().system_name.c_str(), static_cast<int>(size));
    return 0;
}
uint16_t LKAPI cnctSetStartTime(CNCT_HANDLE) {
    Log("cnct start time");
    return 0;
}
uint16_t LKAPI cnctSetEndTime(CNCT_HANDLE) {
    Log("cnct end time");
    return 0;
}
uint16_t LKAPI cnctCloseSession(CNCT_HANDLE) {
    Log("cnct close session");
    return 0;
}
uint16_t LKAPI cnctQueryTempDestFH(CNCT_HANDLE, FH_HANDLE* history) {
    *history = reinterpret_cast<FH_HANDLE>(1);
    return 0;
}
uint16_t LKAPI cnctSetDestination(CNCT_HANDLE, const char* text) {
    Log(std::string("cnct destination ") + text);
    return 0;
}
uint16_t LKAPI cnctSetTempDestination(CNCT_HANDLE, const char* text) {
    Log(std::string("cnct temp destination ") + text);
    return 0;
}

uint16_t LKAPI ComDriverSpecial(COM_HANDLE, const char* command, char* answer, uint16_t size) {
    // For "Connect" the answer buffer is also input, holding the host, so it is logged before the
    // scripted text overwrites it. A size of 80 gives "port Connect [80]" and then the "host"
    // line.
    Log(std::string("port ") + command + (size ? " [" + std::to_string(size) + "]" : ""));
    if (answer && size && std::strcmp(command, "Connect") == 0)
        Log(std::string("host ") + std::string(answer, strnlen(answer, size)));
    // A command without a scripted answer returns 0 and leaves the buffer alone.
    const auto found = S().answers.find(command);
    if (found == S().answers.end()) return 0;
    if (answer && size)
        std::memcpy(answer, found->second.text.data(),
                    found->second.text.size() < size ? found->second.text.size() : size);
    return found->second.result;
}
uint16_t LKAPI ComSendChar(COM_HANDLE, char c) {
    // Characters gather until ComSendPush, so 'A' and 'T' sent one by one show up as the single
    // event "send 41 54". A push with nothing queued logs nothing.
    S().queued += c;
    return 1;
}
uint16_t LKAPI ComSendPush(COM_HANDLE) {
    if (!S().queued.empty()) Log("send " + Hex(S().queued));
    S().queued.clear();
    return 0;
}
uint16_t LKAPI ComSndBufrBusy(COM_HANDLE) {
    return 0;
}
uint16_t LKAPI ComSndBufrWait(COM_HANDLE, uint16_t) {
    return 0;
}
uint16_t LKAPI ComActivatePort(COM_HANDLE) {
    Log("port open");
    return S().activate_result;
}
uint16_t LKAPI ComDeactivatePort(COM_HANDLE) {
    Log("port close");
    return S().deactivate_result;
}

void LKAPI CLoopRcvControl(CLOOP_HANDLE*, int32_t on, uint32_t flags) {
    Log("loop receive " + std::to_string(on) + " " + std::to_string(flags));
}
void LKAPI CLoopOverrideControl(CLOOP_HANDLE*, int32_t on) {
    Log("loop override " + std::to_string(on));
}
void LKAPI CLoopPauseTranslation(CLOOP_HANDLE*) {
    Log("loop pause translation");
}
void LKAPI CLoopResumeTranslation(CLOOP_HANDLE*) {
    Log("loop resume translation");
}
RMT_INPUT_NODE* LKAPI CLoopRegisterRmtInputChain(CLOOP_HANDLE*, RMT_INPUT_CALLBACK callback, uintptr_t user,
                                                 int32_t position) {
    Log("chain register " + std::to_string(position));
    S().filter = callback;
    S().filter_user = user;
    // The node is a token, the address of the filter slot, and is not to be read through. There is
    // one slot, so a second registration replaces the first.
    return reinterpret_cast<RMT_INPUT_NODE*>(&S().filter);
}
void LKAPI CLoopUnregisterRmtInputChain(RMT_INPUT_NODE* node) {
    // Any other node leaves the filter registered and logs nothing.
    if (reinterpret_cast<void*>(node) == &S().filter) {
        S().filter = nullptr;
        Log("chain unregister");
    }
}

}  // extern "C"
