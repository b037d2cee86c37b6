// The resource string cache: the sixteen most recently loaded texts of a module, and lent-out
// data tables with use counts.
#include <windows.h>

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lkutil.h"
#include "module_state.h"

namespace {

constexpr int kRingSize = 16;
constexpr int kTableSlots = 16;
constexpr int kMaxChars = 255;
constexpr wchar_t kListSeparator = 0x00FF;
constexpr uint32_t kMonthCount = 12;
constexpr uint32_t kDayCount = 7;

struct TextSlot {
    uint32_t id = 0;
    std::vector<char> text;  // with its terminating NUL; empty when the slot is free
};

struct TableSlot {
    uint16_t id = 0;
    uint32_t uses = 0;
    HGLOBAL resource = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
};

}  // namespace

struct STRLD_TAG {
    int next = 0;
    HMODULE module = nullptr;
    std::array<TextSlot, kRingSize> texts;
    std::array<TableSlot, kTableSlots> tables;
};

namespace {

// Loaded wide and split at U+00FF before conversion, so that list separators survive on any
// code page.
bool LoadListText(HMODULE module, uint32_t id, std::vector<char>* out) {
    const wchar_t* resource = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&resource), 0);
    if (length <= 0 || !resource) {
        // A string table stores its texts in blocks of sixteen, and a missing id inside a block
        // looks the same as an empty text. Only an id whose block is absent counts as missing.
        const auto block = static_cast<WORD>((id >> 4) + 1);
        if (id > 0xFFFF || !FindResourceW(module, MAKEINTRESOURCEW(block), MAKEINTRESOURCEW(6))) return false;
        out->assign(1, '\0');
        return true;
    }
    const int n = length > kMaxChars ? kMaxChars : length;
    out->clear();
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && resource[i] != kListSeparator) continue;
        if (i > start) {
            const int bytes =
                WideCharToMultiByte(CP_ACP, 0, resource + start, i - start, nullptr, 0, nullptr, nullptr);
            const size_t at = out->size();
            out->resize(at + static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_ACP, 0, resource + start, i - start, out->data() + at, bytes, nullptr,
                                nullptr);
        }
        if (i < n) out->push_back('\0');
        start = i + 1;
    }
    if (out->size() > kMaxChars) out->resize(kMaxChars);
    out->push_back('\0');
    return true;
}

// Name n of a cached list; a list with fewer names (another module's own, say) gives its first
// rather than whatever follows the copy.
const char* Nth(const std::vector<char>* list, uint32_t n) {
    if (!list) return nullptr;
    size_t at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        at += std::strlen(list->data() + at) + 1;
        if (at >= list->size()) return list->data();
    }
    return list->data() + at;
}

// The cached copy of a text, loaded into the ring when it is not there yet.
const std::vector<char>* Fetch(STRLD_HANDLE handle, uint32_t id) {
    if (!handle || id == 0) return nullptr;
    for (const auto& slot : handle->texts)
        if (slot.id == id && !slot.text.empty()) return &slot.text;
    std::vector<char> text;
    try {
        if (!LoadListText(handle->module, id, &text)) return nullptr;
        TextSlot& slot = handle->texts[handle->next];
        slot.text = std::move(text);
        slot.id = id;
        handle->next = (handle->next + 1) % kRingSize;
        return &slot.text;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

uint16_t LKAPI strldCreate(STRLD_HANDLE* out, HMODULE module) {
    if (!out) return 1;
    *out = new (std::nothrow) STRLD_TAG;
    if (!*out) return 1;
    (*out)->module = module ? module : lk::ThisModule();
    return 0;
}

uint16_t LKAPI strldDestroy(STRLD_HANDLE* handle) {
    if (!handle || !*handle) return 0;
    for (auto& slot : (*handle)->tables)
        if (slot.resource) FreeResource(slot.resource);
    delete *handle;
    *handle = nullptr;
    return 0;
}

const char* LKAPI strldGet(STRLD_HANDLE handle, uint32_t id) {
    const std::vector<char>* text = Fetch(handle, id);
    return text ? text->data() : nullptr;
}

const char* LKAPI strldGetMonth(STRLD_HANDLE handle, uint32_t n) {
    return Nth(Fetch(handle, lk::kStrMonths), n < kMonthCount ? n : 0);
}

const char* LKAPI strldGetDay(STRLD_HANDLE handle, uint32_t n) {
    return Nth(Fetch(handle, lk::kStrDays), n < kDayCount ? n : 0);
}

uint16_t LKAPI strldTableLoad(STRLD_HANDLE handle, uint16_t id, const void** data, uint32_t* size) {
    if (!handle || !id) return 1;
    HRSRC found = FindResourceExA(handle->module, RT_RCDATA, MAKEINTRESOURCEA(id), LANG_USER_DEFAULT);
    if (!found) found = FindResourceA(handle->module, MAKEINTRESOURCEA(id), RT_RCDATA);
    if (!found) return 1;
    HGLOBAL resource = LoadResource(handle->module, found);
    if (!resource) return 1;
    TableSlot* slot = nullptr;
    for (auto& s : handle->tables) {
        if (s.id == id && s.resource == resource) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        for (auto& s : handle->tables) {
            if (s.id == 0) {
                slot = &s;
                break;
            }
        }
        // With every slot lent out the table is still handed over, only without a count.
        if (!slot) {
            if (data) *data = LockResource(resource);
            if (size) *size = SizeofResource(handle->module, found);
            return 0;
        }
        slot->id = id;
        slot->uses = 0;
        slot->resource = resource;
        slot->data = LockResource(resource);
        slot->size = SizeofResource(handle->module, found);
    }
    ++slot->uses;
    if (data) *data = slot->data;
    if (size) *size = slot->size;
    return 0;
}

uint16_t LKAPI strldTableFree(STRLD_HANDLE handle, uint16_t id) {
    if (!handle) return 2;
    for (auto& s : handle->tables) {
        if (s.id != id || id == 0) continue;
        if (--s.uses == 0) {
            FreeResource(s.resource);
            s = TableSlot{};
        }
        return 0;
    }
    return 2;
}

}  // extern "C"
