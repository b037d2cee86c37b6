// Lists of owned byte blocks with a current item, and lists of pointers to size-prefixed blobs.
#pragma once

#include "lk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Callers hold a list only through an opaque handle, which ListCreateList returns directly, while
// the other calls take a list or an image and answer with a 16-bit code, handing results back
// through out parameters. Items are passed in as a pointer with a byte size, and an ordering comes
// from the caller as a compare function.
typedef struct LIST_HANDLE_TAG* LIST_HANDLE;
// A comparator must be declared with LKCDECL, not with the LKAPI of the functions that take it.
typedef int(LKCDECL* LIST_COMPARE)(const void* a, const void* b);

enum {
    LIST_OK = 0,
    LIST_ERR_IMAGE_MEMORY = 0x1A0,
    LIST_ERR_HANDLE = 0x1A1,
    LIST_ERR_MEMORY = 0x1A2,
    LIST_ERR_REQUEST = 0x1A3,
    LIST_ERR_NO_ITEM = 0x1A4,
    LIST_ERR_POSITION = 0x1A5,
};

// Each value is a bit of its own, so a combination can be taken apart again: 4 and 16 make 20.
enum {
    LIST_FIRST = 1,
    LIST_LAST = 2,
    LIST_NEXT = 4,
    LIST_PREVIOUS = 8,
    LIST_SORTED = 16,
    LIST_CURRENT = 32,
};

LIST_HANDLE LKAPI ListCreateList(void);
uint16_t LKAPI ListDestroyList(LIST_HANDLE list);
uint16_t LKAPI ListDestroyListOfPointers(LIST_HANDLE list);
uint16_t LKAPI ListAddItem(LIST_HANDLE list, uint32_t position, const void* data, uint32_t size,
                           LIST_COMPARE compare);
uint16_t LKAPI ListGetListCount(LIST_HANDLE list, uint16_t* count);
uint16_t LKAPI ListGetItem(LIST_HANDLE list, uint32_t selector, void** buffer, uint16_t* length);
uint16_t LKAPI ListUpdateItem(LIST_HANDLE list, const void* data, uint32_t size);
uint16_t LKAPI ListSetFlags(LIST_HANDLE list, uint16_t flags);
uint16_t LKAPI ListGetFlags(LIST_HANDLE list, uint16_t* flags);
uint16_t LKAPI ListRemoveItem(LIST_HANDLE list);
uint16_t LKAPI ListRemoveItemEx(LIST_HANDLE list, uint32_t selector);
uint16_t LKAPI ListSortList(LIST_HANDLE list, LIST_COMPARE compare);
uint16_t LKAPI ListDuplicateListOfPointers(LIST_HANDLE* out, LIST_HANDLE source);
uint16_t LKAPI ListSaveToMem(LIST_HANDLE list, void* buffer, uint32_t* size);
// The image is read within image_size bytes; the exported form below trusts the header's total size.
uint16_t ListCreateFromImage(const void* image, uint32_t image_size, LIST_HANDLE* out);
uint16_t LKAPI ListCreateFromMem(const void* image, LIST_HANDLE* out);

#ifdef __cplusplus
}
#endif
