// Session files: the numbered-item settings files of terminal sessions, exported by LKSF.dll.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 1..64; 0 is never a valid handle.
typedef int SF_HANDLE;

// Results: 0 (or a handle) for success, else one of these.
#define SF_ERR_BAD_HEADER (-1)  // the file does not begin with an accepted header
#define SF_ERR_NO_MEMORY (-2)
#define SF_ERR_ARGUMENT (-3)   // bad handle, item id, length or path; or the item is not present
#define SF_ERR_TOO_LARGE (-4)  // the file is, or would become, larger than 32768 bytes
#define SF_ERR_FILE (-5)       // the file could not be opened, written, closed or replaced

SF_HANDLE __stdcall sfOpenSessionFile(const char* path);
int __stdcall sfGetSessionItem(SF_HANDLE handle, int id, unsigned long* length, void* buffer);
int __stdcall sfPutSessionItem(SF_HANDLE handle, int id, unsigned long length, const void* data);
int __stdcall sfFlushSessionFile(SF_HANDLE handle);
int __stdcall sfCloseSessionFile(SF_HANDLE handle);
int __stdcall sfReleaseSessionFile(SF_HANDLE handle);
int __stdcall sfGetSessionFileName(SF_HANDLE handle, int length, char* buffer);
int __stdcall sfSetSessionFileName(SF_HANDLE handle, const char* name);

#ifdef __cplusplus
}
#endif
