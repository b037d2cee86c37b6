// The session items and settings blocks of a connection driver: reading and writing its items
// in the session file, keeping what was last read or saved to tell what changed, and handing the
// settings block between the two halves of a split session.
//
// Use:
//   - ReadTextItem / ReadWordItem when the session opens (cnctdrvInitialize, cnctdrvReadSysFile);
//     a missing item leaves the value as it was.
//   - SavedSettings<T> holds the settings now and as saved; cnctdrvCheckSysFile answers
//     Changed(), cnctdrvClearSysFile calls Clear(), cnctdrvUpdateSysFile ForceWrite(), and
//     cnctdrvWriteSysFile writes what ShouldWrite() names, then MarkSaved() when all was written.
//   - ExchangeSettings from cnctdrvGetSettings / cnctdrvSetSettings on the client side: the port
//     server's copy answers with its block, or takes the client's.
//
// Items are little-endian; texts are written with their NUL and read up to a given length,
// always terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lk_cnct.h"
#include "lksf.h"
#include "lkutil.h"

namespace lk::drivers {

// An item's text of at most max_chars characters; false (out unchanged) when it cannot be read.
bool ReadTextItem(SF_HANDLE file, uint16_t item, size_t max_chars, std::string& out);
// A 16-bit item; false (out unchanged) when it cannot be read or is shorter than two bytes.
bool ReadWordItem(SF_HANDLE file, uint16_t item, uint16_t& out);
// Writes a text with its NUL; true when written.
bool WriteTextItem(SF_HANDLE file, uint16_t item, std::string_view text);
// Writes a 16-bit item; true when written.
bool WriteWordItem(SF_HANDLE file, uint16_t item, uint16_t value);

// The settings of an instance as they are now and as last read or saved.
template <class T>
struct SavedSettings {
    T now{};
    T saved{};
    bool force_write = false;

    // After reading the items: what was read is what is saved.
    void Loaded() { saved = now; }
    bool Changed() const { return !(now == saved); }
    // Back to what was saved, and no forced write.
    void Clear() {
        force_write = false;
        now = saved;
    }
    // The next write writes every item, changed or not.
    void ForceWrite() { force_write = true; }
    // Whether an item whose values now and saved are given is to be written.
    template <class V>
    bool ShouldWrite(const V& value_now, const V& value_saved) const {
        return force_write || !(value_now == value_saved);
    }
    void MarkSaved() { saved = now; }
};

// The settings block's place in a connection request, behind the request's head.
constexpr size_t kSettingsRequestData = 12;
// Room for the settings block in a request.
constexpr size_t kSettingsRequestRoom = SERVER_BLOCK_SIZE - kSettingsRequestData;

// Sends a connection request of the given operation to the port server of the session: with
// outgoing bytes (a block to set) or room for the incoming block (a block to get), which is
// filled only when the server answered 0. CNCT_ERR_ARGUMENT without a server link or block,
// else the server's answer. Bytes beyond the request's room are not sent or read.
uint16_t ExchangeSettings(SESSION_RECORD* session, uint32_t operation, std::span<const uint8_t> outgoing,
                          std::span<uint8_t> incoming);

}  // namespace lk::drivers
