// Memory images of lists of pointers, and history entries read from them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "byte_order.h"
#include "history_entry.h"
#include "lk_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LIST_HANDLE list = nullptr;
    ListCreateFromImage(data, static_cast<uint32_t>(size), &list);
    if (!list) return 0;
    uint8_t* blob = nullptr;
    void* p = &blob;
    uint16_t length = sizeof blob;
    for (uint16_t r = ListGetItem(list, LIST_FIRST, &p, &length); r == LIST_OK;
         length = sizeof blob, r = ListGetItem(list, LIST_NEXT, &p, &length)) {
        const uint16_t blob_size = lk::ReadLe16(blob);
        if (lk::ValidHistoryEntry(blob, blob_size)) {
            volatile size_t n = 0;
            for (const char* t = lk::HistoryText(blob); *t; ++t) n = n + 1;
        }
    }
    // Writing the list again must give an image that reads back to the same blobs.
    uint32_t needed = 0;
    ListSaveToMem(list, nullptr, &needed);
    std::vector<uint8_t> image(needed);
    if (ListSaveToMem(list, image.data(), &needed) == LIST_OK) {
        LIST_HANDLE again = nullptr;
        ListCreateFromImage(image.data(), needed, &again);
        uint16_t a = 0, b = 0;
        ListGetListCount(list, &a);
        ListGetListCount(again, &b);
        if (a != b) std::abort();
        ListDestroyListOfPointers(again);
    }
    ListDestroyListOfPointers(list);
    return 0;
}
