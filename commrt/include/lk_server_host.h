// What a host does with a server link: make its three request blocks, and serve requests.
#pragma once

#include <cstring>
#include <string>

#include "lk_shared_block.h"
#include "lkutil.h"

namespace lk {

inline bool CreateServerLink(SERVER_LINK* link, SESSION_RECORD* session, HWND server_window) {
    std::memset(link, 0, sizeof *link);
    link->session = session;
    link->server_window = server_window;
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        SharedBlock block = SharedBlock::Create(SERVER_BLOCK_SIZE);
        if (!block) return false;
        auto [mapping, data] = block.Release();
        link->block_mapping[i] = mapping;
        link->block[i] = data;
        link->slot[i] = -1;
    }
    return true;
}

inline void DestroyServerLink(SERVER_LINK* link) {
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        SharedBlock::Free(link->block_mapping[i], link->block[i]);
        link->block_mapping[i] = nullptr;
        link->block[i] = nullptr;
    }
}

// Serves one request message on the server window: maps the block that lParam names, runs
// dispatch(data, size) on it and closes the handle again. A block that is none of ours gives 10.
template <typename Dispatch>
LRESULT ServeRequest(LPARAM lparam, Dispatch&& dispatch) {
    SharedBlock block = SharedBlock::Adopt(static_cast<uint32_t>(lparam));
    if (!block) return SERVER_RESULT_NO_BLOCK;
    return dispatch(block.Data(), block.Size());
}

// Takes over the blocks of a deferred report message (lParam of WM_DEFERREDREPORT); false when
// they are not ours.
inline bool TakeDeferredReport(LPARAM lparam, uint16_t* style, std::string* text) {
    SharedBlock record = SharedBlock::Adopt(static_cast<uint32_t>(lparam));
    if (!record || record.Size() < sizeof(DEFERRED_REPORT)) return false;
    DEFERRED_REPORT report;
    std::memcpy(&report, record.Data(), sizeof report);
    SharedBlock body = SharedBlock::Adopt(report.text_token);
    if (!body || body.Size() == 0) return false;
    const char* chars = static_cast<const char*>(body.Data());
    *style = report.style;
    text->assign(chars, strnlen(chars, body.Size()));
    return true;
}

}  // namespace lk
