// Multi-pattern search over a stream of received characters.
#pragma once

#include "lk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Finds byte patterns in a stream: they are added to an automaton under 16-bit ids, StrSrchInit
// prepares it, and a search started on it takes the input one character at a time. The callback
// gets a user value and an id, and a stream can carry the automaton out and back.
typedef struct STRSRCH_TAG* STRSRCH_HANDLE;
typedef struct STRSRCH_SEARCH_TAG* STRSRCH_SEARCH;
typedef void(LKAPI* STRSRCH_CALLBACK)(uintptr_t user, uint16_t id);
struct NB_FILE_TAG;

// A uint16_t result holds a failure as 65530 to 65535, so it never equals a negative int such as
// -1.
enum {
    STRSRCH_OK = 0,
    STRSRCH_ERR_MEMORY = 0xFFFF,
    STRSRCH_ERR_BUILT = 0xFFFE,
    STRSRCH_ERR_NOT_BUILT = 0xFFFD,
    STRSRCH_ERR_STREAM = 0xFFFC,
    STRSRCH_ERR_HANDLE = 0xFFFB,
    STRSRCH_ERR_SIGNATURE = 0xFFFA,
};

uint16_t LKAPI StrSrchCreate(STRSRCH_HANDLE* out);
uint16_t LKAPI StrSrchAddStr(STRSRCH_HANDLE automaton, uint16_t length, const void* bytes, uint16_t id);
uint16_t LKAPI StrSrchInit(STRSRCH_HANDLE automaton);
uint16_t LKAPI StrSrchStartSrch(STRSRCH_SEARCH* out, STRSRCH_HANDLE automaton, STRSRCH_CALLBACK callback);
int LKAPI StrSrchNextChar(STRSRCH_SEARCH search, uintptr_t user, int character);
uint16_t LKAPI StrSrchStopSrch(STRSRCH_SEARCH search);
uint16_t LKAPI StrSrchDestroy(STRSRCH_HANDLE automaton);
uint16_t LKAPI StrSrchStorage(STRSRCH_HANDLE automaton, struct NB_FILE_TAG* stream, uint32_t* size);
uint16_t LKAPI StrSrchRestore(STRSRCH_HANDLE* out, struct NB_FILE_TAG* stream);

#ifdef __cplusplus
}

namespace lk {

// Where a stored automaton is written to and read from.
class ByteStream {
public:
    // Virtual, so an implementation can be deleted through this base.
    virtual ~ByteStream() = default;
    virtual bool Write(const void* data, uint32_t size) = 0;
    virtual bool Read(void* data, uint32_t size) = 0;
};

uint16_t StrSrchSave(STRSRCH_HANDLE automaton, ByteStream* stream, uint32_t* size);
uint16_t StrSrchLoad(STRSRCH_HANDLE* out, ByteStream& stream);

}  // namespace lk
#endif
