// Translation tables of the data loop.
#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "loop_record.h"

using namespace lk;

namespace {

void SetIdentity(std::unique_ptr<TranslationTable>& table) {
    if (table) *table = IdentityTable();
}

}  // namespace

extern "C" {

int LKAPI CLoopReadTables(const char* path, int16_t* receive, int16_t* send) {
    if (!path || !*path || !receive || !send) return 0;
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    uint8_t data[kTranslationFileSize];
    DWORD got = 0;
    const BOOL ok = ReadFile(file, data, sizeof data, &got, nullptr);
    CloseHandle(file);
    TranslationTable in, out;
    if (!ok || !ReadTranslationFile(data, got, in, out)) return 0;
    std::memcpy(receive, in.data(), sizeof in);
    std::memcpy(send, out.data(), sizeof out);
    return 1;
}

int LKAPI CLoopSetTranslation(CLOOP_HANDLE* h, int32_t receive, int32_t send, const char* name) {
    if (!h) return CLOOP_DONE;
    h->options.receive_translation = receive;
    h->options.send_translation = send;
    if (name && !*name) name = nullptr;
    if (!name || !h->file_name || *h->file_name != name) {
        h->file_name.reset();
        if (name) {
            // A name that cannot be stored in its session item is cut to fit.
            const size_t length = strnlen(name, kFileNameField - 1);
            try {
                h->file_name.emplace(name, length);
            } catch (...) {
                h->file_name.reset();
            }
        }
    }
    if (IsLinkedClient(h)) {
        CLoopPutData(h, kReceiveSwitchPosition, kOptionSize);
        CLoopPutData(h, kSendSwitchPosition, kOptionSize);
        PutServerString(h);
    }
    CLoopLoadTransTables(h);
    return CLOOP_DONE;
}

void LKAPI CLoopGetTranslation(CLOOP_HANDLE* h, int32_t* receive, int32_t* send, uint32_t* size, char* name) {
    if (!h) return;
    if (IsLinkedClient(h)) {
        CLoopGetData(h, kReceiveSwitchPosition, kOptionSize);
        CLoopGetData(h, kSendSwitchPosition, kOptionSize);
        GetServerString(h);
    }
    if (receive) *receive = h->options.receive_translation;
    if (send) *send = h->options.send_translation;
    if (name) {
        name[0] = '\0';
        if (size && *size && h->file_name) {
            const size_t n = h->file_name->size() + 1 < *size ? h->file_name->size() + 1 : *size;
            std::memcpy(name, h->file_name->c_str(), n);
        }
    } else if (size) {
        *size = h->file_name ? static_cast<uint32_t>(h->file_name->size()) : 0;
    }
}

int LKAPI CLoopLoadTransTables(CLOOP_HANDLE* h) {
    if (!h) return CLOOP_DONE;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardSimple(h, CLOOP_OP_LOAD_TABLES);
        return CLOOP_DONE;
    }
    // While translation is paused the loaded tables wait aside; they are the ones to replace.
    std::unique_ptr<TranslationTable>& receive = h->paused_receive ? h->paused_receive : h->receive_table;
    std::unique_ptr<TranslationTable>& send = h->paused_send ? h->paused_send : h->send_table;
    if (!h->options.receive_translation && !h->options.send_translation) {
        SetIdentity(receive);
        SetIdentity(send);
        return CLOOP_DONE;
    }
    TranslationTable in = IdentityTable(), out = IdentityTable();
    const bool read = h->file_name && CLoopReadTables(h->file_name->c_str(), in.data(), out.data());
    if (receive) *receive = read && h->options.receive_translation ? in : IdentityTable();
    if (send) *send = read && h->options.send_translation ? out : IdentityTable();
    return CLOOP_DONE;
}

void LKAPI CLoopPauseTranslation(CLOOP_HANDLE* h) {
    if (!h || h->paused_receive) return;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardSimple(h, CLOOP_OP_PAUSE_TRANSLATION);
        return;
    }
    std::unique_ptr<TranslationTable> in(new (std::nothrow) TranslationTable(IdentityTable()));
    std::unique_ptr<TranslationTable> out(new (std::nothrow) TranslationTable(IdentityTable()));
    if (!in || !out) return;
    h->paused_receive = std::move(h->receive_table);
    h->paused_send = std::move(h->send_table);
    h->receive_table = std::move(in);
    h->send_table = std::move(out);
}

void LKAPI CLoopResumeTranslation(CLOOP_HANDLE* h) {
    if (!h) return;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardSimple(h, CLOOP_OP_RESUME_TRANSLATION);
        return;
    }
    if (!h->paused_receive) return;
    h->receive_table = std::move(h->paused_receive);
    h->send_table = std::move(h->paused_send);
}

}  // extern "C"
