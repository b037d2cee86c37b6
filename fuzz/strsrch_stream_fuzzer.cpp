// The stored form of a search automaton: whatever is accepted must be safe to search with.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lk_strsrch.h"

namespace {

class Input final : public lk::ByteStream {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Write(const void*, uint32_t) override { return false; }
    bool Read(void* out, uint32_t size) override {
        if (size > m_size - m_at) return false;
        std::memcpy(out, m_data + m_at, size);
        m_at += size;
        return true;
    }
    size_t m_at = 0;

private:
    const uint8_t* m_data;
    size_t m_size;
};

void LKAPI Ignore(uintptr_t, uint16_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last 64 bytes (when there are more) are fed to a search on the restored automaton.
    const size_t text = size > 3200 ? 64 : 0;
    Input in(data, size - text);
    STRSRCH_HANDLE a = nullptr;
    if (lk::StrSrchLoad(&a, in) != STRSRCH_OK) return 0;
    STRSRCH_SEARCH s = nullptr;
    if (StrSrchStartSrch(&s, a, Ignore) == STRSRCH_OK) {
        for (size_t i = size - text; i < size; ++i) StrSrchNextChar(s, 0, data[i]);
        StrSrchStopSrch(s);
    }
    StrSrchDestroy(a);
    return 0;
}
