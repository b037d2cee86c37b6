// The CAS fax interface: TLXCAS.dll issues CAS functions to the resident fax manager, and
// TLXCAS16.dll binds a CAS library by name and forwards calls to it.
//
// A word is 16 bits; a "byte" argument is a word of which only the low 8 bits are used. Results
// are the manager's AX unless a function says otherwise.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t CASWORD;

#define CAS_HANDLE 0x1234             // the one handle that CASOPEN hands out
#define CAS_ERR_BAD_HANDLE (-521)     // a function was given another handle
#define CAS_ERR_NO_DOS_MEMORY 0x8100  // no DOS memory for the request's buffer (error type 2)
#define CAS_ERR_BAD_POINTER (-1)      // a null pointer where the function needs a buffer
#define CAS_UNBOUND (-1)              // TLXCAS16: the forwarder's entry point is not bound

// ---- The machine below the library --------------------------------------------------------
// Every request reaches the fax manager through one replaceable procedure that issues a software
// interrupt: registers and a buffer in, registers out.
//   0x2F  a CAS function: AH = multiplex id, AL = function; a buffer lies at DS:0. For requests
//         with a buffer a set carry means the interrupt could not be issued, AX = the host's error.
//   0x31  DOS memory: AX = 0x0100 allocate BX paragraphs (out: AX = segment; carry when none),
//         AX = 0x0101 free the block at segment DX.
//   0x21  DOS files: AH = 0x3E close, 0x3F read, 0x40 write (BX = file, CX = count, buffer),
//         0x42 seek (AL = origin, BX = file, CX:DX = offset; out DX:AX). Carry on failure.
// With no manager installed a CAS function leaves AX as it was (AL 0: not installed), DOS memory
// is granted and every file call fails.
typedef struct CAS_REGISTERS {
    uint16_t ax, bx, cx, dx;
    uint16_t ds;     // segment of the DOS block that the buffer stands for, 0 when there is none
    uint16_t flags;  // CAS_CARRY
} CAS_REGISTERS;

#define CAS_CARRY 0x0001

typedef void(__stdcall* CAS_ISSUE_PROC)(void* context, uint8_t interrupt, CAS_REGISTERS* registers,
                                        void* buffer, uint32_t size);

// Installs the procedure (null: no manager) and returns 1.
int __stdcall CasSetIssueProc(CAS_ISSUE_PROC proc, void* context);

// ---- TLXCAS.dll ---------------------------------------------------------------------------
int16_t __stdcall CASOPEN(CASWORD unused1, CASWORD unused2);
int16_t __stdcall CASCLOSE(CASWORD handle);
int32_t __stdcall CASGETINSTALLEDSTATE(CASWORD handle);
int16_t __stdcall CASSUBMITTASK(CASWORD handle, const char* file_name);
int16_t __stdcall CASABORTCURRENTEVENT(CASWORD handle);
int16_t __stdcall CASFINDFIRST(CASWORD handle, CASWORD* found, CASWORD status, CASWORD direction,
                               CASWORD queue);
int16_t __stdcall CASFINDNEXT(CASWORD handle, CASWORD* found, CASWORD direction);
int16_t __stdcall CASOPENFILE(CASWORD handle, CASWORD* file, CASWORD event, CASWORD number, CASWORD queue);
int16_t __stdcall CASDELETEFILE(CASWORD handle, CASWORD event, CASWORD number, CASWORD queue);
int16_t __stdcall CASDELETEALL(CASWORD handle, CASWORD queue);
int16_t __stdcall CASGETEVENTDATE(CASWORD handle, CASWORD* dos_date, CASWORD event, CASWORD queue);
int16_t __stdcall CASSETTASKDATE(CASWORD handle, CASWORD event, CASWORD dos_date);
int16_t __stdcall CASGETEVENTTIME(CASWORD handle, CASWORD* dos_time, CASWORD event, CASWORD queue);
int16_t __stdcall CASSETTASKTIME(CASWORD handle, CASWORD event, CASWORD dos_time);
int16_t __stdcall CASGETEXTDATABLOCK(CASWORD handle, void* block256);
int16_t __stdcall CASAUTORECEIVESTATE(CASWORD handle, CASWORD function, CASWORD rings);
int16_t __stdcall CASGETCUREVENTSTATUS(CASWORD handle, CASWORD* word, void* status511);
int16_t __stdcall CASGETQUEUESTATUS(CASWORD handle, CASWORD* three_words, CASWORD queue);
int16_t __stdcall CASGETHWSTATUS(CASWORD handle, void* status128);
int16_t __stdcall CASMOVEFILE(CASWORD handle, CASWORD event, CASWORD number, char* path);
int16_t __stdcall CASCALL(CASWORD handle, CASWORD function, CASWORD bx, CASWORD cx, void* buffer,
                          CASWORD size, CASWORD copy_flags);
int16_t __stdcall CASSETMULTIPLEX(CASWORD handle, CASWORD multiplex_id);
int16_t __stdcall CASGETMULTIPLEX(CASWORD handle);
int16_t __stdcall CASTLXREADFILE(CASWORD file, void* buffer, CASWORD count);
int16_t __stdcall CASTLXWRITEFILE(CASWORD file, const void* buffer, CASWORD count);
int32_t __stdcall CASTLXLSEEKFILE(CASWORD file, int32_t offset, CASWORD origin);
int16_t __stdcall CASTLXCLOSEFILE(CASWORD file);
int16_t __stdcall CASTLXGETERRORTYPE(CASWORD handle);
int16_t __stdcall CASTLXGETERRORCODE(CASWORD handle);
int16_t __stdcall CASSUBMIT1FILE(CASWORD a, CASWORD b, CASWORD c);
int16_t __stdcall CASSETCOVERSTATUS(CASWORD a, CASWORD b, CASWORD c);

#define CAS_COPY_IN 0x0001    // CASCALL: copy the buffer to DOS memory before the call
#define CAS_COPY_BACK 0x0002  // CASCALL: copy it back after the call

// ---- TLXCAS16.dll -------------------------------------------------------------------------
int16_t __stdcall DLLENTRYPOINT(uint32_t reason, CASWORD instance, CASWORD data_segment, CASWORD heap_size,
                                uint32_t reserved1, CASWORD reserved2);
int16_t __stdcall CASLOADLIBRARY16(const char* file_name);
void __stdcall CASFREELIBRARY16(void);

int16_t __stdcall CASOPEN16(CASWORD a, CASWORD b);
int16_t __stdcall CASCLOSE16(CASWORD handle);
int32_t __stdcall CASGETINSTALLEDSTATE16(CASWORD handle);
int16_t __stdcall CASSUBMITTASK16(CASWORD handle, const char* file_name);
int16_t __stdcall CASABORTCURRENTEVENT16(CASWORD handle);
int16_t __stdcall CASFINDFIRST16(CASWORD handle, CASWORD* found, CASWORD status, CASWORD direction,
                                 CASWORD queue);
int16_t __stdcall CASFINDNEXT16(CASWORD handle, CASWORD* found, CASWORD direction);
int16_t __stdcall CASOPENFILE16(CASWORD handle, CASWORD* file, CASWORD event, CASWORD number, CASWORD queue);
int16_t __stdcall CASTLXREADFILE16(CASWORD file, void* buffer, CASWORD count);
int16_t __stdcall CASTLXWRITEFILE16(CASWORD file, const void* buffer, CASWORD count);
int32_t __stdcall CASTLXLSEEKFILE16(CASWORD file, int32_t offset, CASWORD origin);
int16_t __stdcall CASTLXCLOSEFILE16(CASWORD file);
int16_t __stdcall CASDELETEFILE16(CASWORD handle, CASWORD event, CASWORD number, CASWORD queue);
int16_t __stdcall CASDELETEALL16(CASWORD handle, CASWORD queue);
int16_t __stdcall CASGETEVENTDATE16(CASWORD handle, CASWORD* dos_date, CASWORD event, CASWORD queue);
int16_t __stdcall CASSETTASKDATE16(CASWORD handle, CASWORD event, CASWORD dos_date);
int16_t __stdcall CASGETEVENTTIME16(CASWORD handle, CASWORD* dos_time, CASWORD event, CASWORD queue);
int16_t __stdcall CASSETTASKTIME16(CASWORD handle, CASWORD event, CASWORD dos_time);
int16_t __stdcall CASGETEXTDATABLOCK16(CASWORD handle, void* block256);
int16_t __stdcall CASAUTORECEIVESTATE16(CASWORD handle, CASWORD function, CASWORD rings);
int16_t __stdcall CASGETCUREVENTSTATUS16(CASWORD handle, CASWORD* word, void* status511);
int16_t __stdcall CASGETQUEUESTATUS16(CASWORD handle, CASWORD* three_words, CASWORD queue);
int16_t __stdcall CASGETHWSTATUS16(CASWORD handle, void* status128);
int16_t __stdcall CASRUNDIAGS16(CASWORD handle, CASWORD mode);
int16_t __stdcall CASMOVEFILE16(CASWORD handle, CASWORD event, CASWORD number, char* path);
int16_t __stdcall CASSUBMIT1FILE16(CASWORD handle, CASWORD a, CASWORD b);
int16_t __stdcall CASSETCOVERSTATUS16(CASWORD handle, CASWORD a, CASWORD b);
int16_t __stdcall CASSETCONTROLFIELD16(CASWORD handle, CASWORD a, CASWORD b, CASWORD c, CASWORD d, CASWORD e);
int16_t __stdcall CASGETQUEUEINFO16(CASWORD handle, CASWORD a, CASWORD b, void* info);
int16_t __stdcall CASUNLOAD16(CASWORD handle);
int16_t __stdcall CASSETMULTIPLEX16(CASWORD handle, CASWORD multiplex_id);
int16_t __stdcall CASGETMULTIPLEX16(CASWORD handle);
int16_t __stdcall CASSINGLEUSER16(CASWORD handle);
int16_t __stdcall CASCALL16(CASWORD handle, CASWORD function, CASWORD bx, CASWORD cx, void* buffer,
                            CASWORD size, CASWORD copy_flags);
int16_t __stdcall CASTLXGETERRORTYPE16(CASWORD handle);
int16_t __stdcall CASTLXGETERRORCODE16(CASWORD handle);

#ifdef __cplusplus
}
#endif
