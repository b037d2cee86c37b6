// Lists of owned byte blocks, and their memory images.
#include "lk_list.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "byte_order.h"

namespace {

constexpr uint32_t kLiveSignature = 0x4C732F1A;
constexpr uint32_t kDeadSignature = 0xB38CD0E5;
constexpr uint32_t kPositionMask = 0x3F;
constexpr uint32_t kImageHeaderSize = 12;
constexpr uint16_t kMaxCount = 0xFFFF;

struct Item {
    Item* next = nullptr;
    Item* previous = nullptr;
    uint16_t size = 0;
    void* data = nullptr;
};

}  // namespace

struct LIST_HANDLE_TAG {
    uint32_t signature = kLiveSignature;
    Item* first = nullptr;
    Item* last = nullptr;
    Item* current = nullptr;
    uint16_t count = 0;
    uint16_t flags = 0;
};

namespace {

// Handles are checked against the set of live ones before anything is read through them, so a
// freed or foreign pointer is refused without touching its memory.
class LiveLists {
public:
    void Add(LIST_HANDLE list) {
        std::lock_guard lock(m_lock);
        m_lists.insert(list);
    }
    void Remove(LIST_HANDLE list) {
        std::lock_guard lock(m_lock);
        m_lists.erase(list);
    }
    bool Contains(LIST_HANDLE list) {
        std::lock_guard lock(m_lock);
        return m_lists.count(list) != 0;
    }

private:
    std::mutex m_lock;
    std::unordered_set<LIST_HANDLE> m_lists;
};

LiveLists& Live() {
    static LiveLists* lists = new LiveLists;  // lives until the process ends
    return *lists;
}

bool Valid(LIST_HANDLE list) {
    return list != nullptr && Live().Contains(list) && list->signature == kLiveSignature;
}

Item* NewItem(const void* data, uint16_t size) {
    auto* item = static_cast<Item*>(std::calloc(1, sizeof(Item)));
    if (!item) return nullptr;
    item->data = std::malloc(size ? size : 1);
    if (!item->data) {
        std::free(item);
        return nullptr;
    }
    if (size && data) std::memcpy(item->data, data, size);
    item->size = size;
    return item;
}

void LinkBefore(LIST_HANDLE list, Item* item, Item* before) {
    if (!before) {
        item->previous = list->last;
        item->next = nullptr;
        if (list->last)
            list->last->next = item;
        else
            list->first = item;
        list->last = item;
    } else {
        item->next = before;
        item->previous = before->previous;
        if (before->previous)
            before->previous->next = item;
        else
            list->first = item;
        before->previous = item;
    }
    ++list->count;
}

void Unlink(LIST_HANDLE list, Item* item) {
    if (item->previous)
        item->previous->next = item->next;
    else
        list->first = item->next;
    if (item->next)
        item->next->previous = item->previous;
    else
        list->last = item->previous;
    --list->count;
}

void FreeItem(Item* item) {
    std::free(item->data);
    std::free(item);
}

void RemoveAndFree(LIST_HANDLE list, Item* item) {
    if (list->current == item) list->current = item->previous ? item->previous : item->next;
    Unlink(list, item);
    FreeItem(item);
}

Item* Select(LIST_HANDLE list, uint32_t selector, bool* bad) {
    *bad = false;
    switch (selector & kPositionMask) {
        case LIST_FIRST: return list->first;
        case LIST_LAST: return list->last;
        case LIST_NEXT: return list->current ? list->current->next : list->first;
        case LIST_PREVIOUS: return list->current ? list->current->previous : list->last;
        case LIST_CURRENT: return list->current ? list->current : list->first;
        default: *bad = true; return nullptr;
    }
}

uint16_t BlobSize(const void* blob) {
    return lk::ReadLe16(static_cast<const uint8_t*>(blob));
}

void FreeItems(LIST_HANDLE list, bool blobs) {
    for (Item* item = list->first; item;) {
        Item* next = item->next;
        if (blobs && item->size == sizeof(void*)) {
            void* blob = nullptr;
            std::memcpy(&blob, item->data, sizeof blob);
            std::free(blob);
        }
        FreeItem(item);
        item = next;
    }
}

uint16_t Destroy(LIST_HANDLE list, bool blobs) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    Live().Remove(list);
    FreeItems(list, blobs);
    list->signature = kDeadSignature;
    delete list;
    return LIST_OK;
}

// Appends a pointer to a private copy of blob; the list stays unchanged when memory runs out.
bool AppendBlobCopy(LIST_HANDLE list, const uint8_t* blob, uint16_t size) {
    void* copy = std::malloc(size);
    if (!copy) return false;
    std::memcpy(copy, blob, size);
    if (ListAddItem(list, LIST_LAST, &copy, sizeof copy, nullptr) != LIST_OK) {
        std::free(copy);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

LIST_HANDLE LKAPI ListCreateList(void) {
    auto* list = new (std::nothrow) LIST_HANDLE_TAG;
    if (list) Live().Add(list);
    return list;
}

uint16_t LKAPI ListDestroyList(LIST_HANDLE list) {
    return Destroy(list, false);
}

uint16_t LKAPI ListDestroyListOfPointers(LIST_HANDLE list) {
    return Destroy(list, true);
}

uint16_t LKAPI ListAddItem(LIST_HANDLE list, uint32_t position, const void* data, uint32_t size,
                           LIST_COMPARE compare) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    position &= kPositionMask;
    if (position == LIST_SORTED && !compare) return LIST_ERR_REQUEST;
    if (position != LIST_FIRST && position != LIST_LAST && position != LIST_NEXT &&
        position != LIST_PREVIOUS && position != LIST_SORTED)
        return LIST_ERR_POSITION;
    if (list->count == kMaxCount) return LIST_ERR_MEMORY;
    Item* item = NewItem(data, static_cast<uint16_t>(size));
    if (!item) return LIST_ERR_MEMORY;
    switch (position) {
        case LIST_FIRST:
            LinkBefore(list, item, list->first);
            list->current = item;
            break;
        case LIST_LAST:
            LinkBefore(list, item, nullptr);
            list->current = item;
            break;
        case LIST_NEXT:
            if (list->current) {
                LinkBefore(list, item, list->current->next);
            } else {
                LinkBefore(list, item, list->first);
                list->current = item;
            }
            break;
        case LIST_PREVIOUS:
            if (list->current) {
                LinkBefore(list, item, list->current);
            } else {
                LinkBefore(list, item, nullptr);
                list->current = item;
            }
            break;
        default: {
            Item* at = list->first;
            while (at && compare(at->data, item->data) <= 0) at = at->next;
            LinkBefore(list, item, at);
            break;
        }
    }
    return LIST_OK;
}

uint16_t LKAPI ListGetListCount(LIST_HANDLE list, uint16_t* count) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (count) *count = list->count;
    return LIST_OK;
}

uint16_t LKAPI ListGetItem(LIST_HANDLE list, uint32_t selector, void** buffer, uint16_t* length) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (!buffer || !length) return LIST_ERR_REQUEST;
    bool bad = false;
    Item* item = Select(list, selector, &bad);
    if (bad) return LIST_ERR_REQUEST;
    if (!item) return LIST_ERR_NO_ITEM;
    if (*buffer) {
        if (*length == 0) {
            *length = item->size;
            return LIST_OK;
        }
        const uint16_t copied = *length < item->size ? *length : item->size;
        std::memcpy(*buffer, item->data, copied);
        *length = copied;
    } else {
        void* copy = std::malloc(item->size ? item->size : 1);
        if (!copy) return LIST_ERR_MEMORY;
        std::memcpy(copy, item->data, item->size);
        *buffer = copy;
        *length = item->size;
    }
    list->current = item;
    return LIST_OK;
}

uint16_t LKAPI ListUpdateItem(LIST_HANDLE list, const void* data, uint32_t size) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (!list->current) return LIST_ERR_REQUEST;
    Item* item = list->current;
    const uint16_t wanted = static_cast<uint16_t>(size);
    const uint16_t copied = wanted < item->size ? wanted : item->size;
    if (copied && data) std::memcpy(item->data, data, copied);
    item->size = copied;
    return LIST_OK;
}

uint16_t LKAPI ListSetFlags(LIST_HANDLE list, uint16_t flags) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    list->flags = flags;
    return LIST_OK;
}

uint16_t LKAPI ListGetFlags(LIST_HANDLE list, uint16_t* flags) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (flags) *flags = list->flags;
    return LIST_OK;
}

uint16_t LKAPI ListRemoveItem(LIST_HANDLE list) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (!list->current) return LIST_ERR_NO_ITEM;
    RemoveAndFree(list, list->current);
    return LIST_OK;
}

uint16_t LKAPI ListRemoveItemEx(LIST_HANDLE list, uint32_t selector) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    Item* item = selector == LIST_FIRST ? list->first : selector == LIST_LAST ? list->last : list->current;
    if (!item) return LIST_ERR_NO_ITEM;
    list->current = item->previous ? item->previous : item->next;
    Unlink(list, item);
    FreeItem(item);
    return LIST_OK;
}

uint16_t LKAPI ListSortList(LIST_HANDLE list, LIST_COMPARE compare) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (list->count < 2) return LIST_OK;
    if (!compare) return LIST_ERR_REQUEST;
    struct Entry {
        Item* item;
        LIST_COMPARE compare;
    };
    auto* entries = static_cast<Entry*>(std::malloc(sizeof(Entry) * list->count));
    if (!entries) return LIST_ERR_MEMORY;
    size_t n = 0;
    for (Item* item = list->first; item; item = item->next) entries[n++] = {item, compare};
    std::qsort(entries, n, sizeof(Entry), [](const void* a, const void* b) {
        const auto* x = static_cast<const Entry*>(a);
        const auto* y = static_cast<const Entry*>(b);
        return x->compare(x->item->data, y->item->data);
    });
    for (size_t i = 0; i < n; ++i) {
        entries[i].item->previous = i ? entries[i - 1].item : nullptr;
        entries[i].item->next = i + 1 < n ? entries[i + 1].item : nullptr;
    }
    list->first = entries[0].item;
    list->last = entries[n - 1].item;
    list->current = list->first;
    std::free(entries);
    return LIST_OK;
}

uint16_t LKAPI ListDuplicateListOfPointers(LIST_HANDLE* out, LIST_HANDLE source) {
    if (!out) return LIST_ERR_REQUEST;
    *out = ListCreateList();
    if (!*out) return LIST_ERR_MEMORY;
    if (!Valid(source)) return LIST_OK;
    for (Item* item = source->first; item; item = item->next) {
        source->current = item;
        if (item->size != sizeof(void*)) continue;
        const uint8_t* blob = nullptr;
        std::memcpy(&blob, item->data, sizeof blob);
        if (!blob) continue;
        if (!AppendBlobCopy(*out, blob, BlobSize(blob))) return LIST_ERR_MEMORY;
    }
    return LIST_OK;
}

uint16_t LKAPI ListSaveToMem(LIST_HANDLE list, void* buffer, uint32_t* size) {
    if (!Valid(list)) return LIST_ERR_HANDLE;
    if (!size) return LIST_ERR_REQUEST;
    std::vector<const uint8_t*> blobs;
    uint32_t needed = kImageHeaderSize;
    for (Item* item = list->first; item; item = item->next) {
        const uint8_t* blob = nullptr;
        if (item->size == sizeof(void*)) std::memcpy(&blob, item->data, sizeof blob);
        if (!blob) continue;
        blobs.push_back(blob);
        needed += BlobSize(blob);
    }
    if (!buffer) {
        *size = needed;
        return LIST_OK;
    }
    if (*size < kImageHeaderSize) return LIST_ERR_MEMORY;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t capacity = *size;
    lk::WriteLe32(out, kImageHeaderSize);
    lk::WriteLe32(out + 4, kImageHeaderSize);
    lk::WriteLe16(out + 8, static_cast<uint16_t>(blobs.size()));
    lk::WriteLe16(out + 10, 0);
    uint32_t at = kImageHeaderSize;
    for (const uint8_t* blob : blobs) {
        const uint16_t blob_size = BlobSize(blob);
        if (blob_size > capacity - at) return LIST_ERR_MEMORY;
        std::memcpy(out + at, blob, blob_size);
        at += blob_size;
    }
    lk::WriteLe32(out + 4, at);
    *size = at;
    return LIST_OK;
}

uint16_t ListCreateFromImage(const void* image, uint32_t image_size, LIST_HANDLE* out) {
    if (!out) return LIST_ERR_REQUEST;
    *out = nullptr;
    if (!image) return LIST_ERR_REQUEST;
    *out = ListCreateList();
    if (!*out) return LIST_ERR_IMAGE_MEMORY;
    const auto* in = static_cast<const uint8_t*>(image);
    if (image_size < kImageHeaderSize) return LIST_OK;
    // The image ends at its own total size or at the caller's bound, whichever comes first.
    uint32_t end = lk::ReadLe32(in + 4);
    if (end > image_size) end = image_size;
    const uint32_t header_size = lk::ReadLe32(in);
    const uint16_t count = lk::ReadLe16(in + 8);
    uint32_t at = header_size;
    for (uint16_t n = 0; n < count; ++n) {
        if (at > end || end - at < 2) break;
        const uint16_t blob_size = lk::ReadLe16(in + at);
        if (blob_size == 0) continue;
        if (blob_size == 1 || blob_size > end - at) break;
        if (!AppendBlobCopy(*out, in + at, blob_size)) return LIST_ERR_IMAGE_MEMORY;
        at += blob_size;
    }
    return LIST_OK;
}

uint16_t LKAPI ListCreateFromMem(const void* image, LIST_HANDLE* out) {
    if (!image) {
        if (out) *out = nullptr;
        return LIST_ERR_REQUEST;
    }
    return ListCreateFromImage(image, lk::ReadLe32(static_cast<const uint8_t*>(image) + 4), out);
}

}  // extern "C"
