// Shell, spooler, common-dialog and version libraries, loaded by name the first time they are needed.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>
#include <winspool.h>

#include "lkmutili.h"

// A test build names libraries that do not exist, to show what callers get without them.
#ifdef LK_NO_SYSTEM_LIBRARIES
#define LK_SYSTEM_LIBRARY(name) "NO" name
#else
#define LK_SYSTEM_LIBRARY(name) name
#endif

namespace {

struct OnDemandLibrary {
    const char* name;
    HMODULE handle;
};

OnDemandLibrary g_shell{LK_SYSTEM_LIBRARY("SHELL32.DLL"), nullptr};
OnDemandLibrary g_spool{LK_SYSTEM_LIBRARY("WINSPOOL.DRV"), nullptr};
OnDemandLibrary g_commDlg{LK_SYSTEM_LIBRARY("COMDLG32.DLL"), nullptr};
OnDemandLibrary g_version{LK_SYSTEM_LIBRARY("VERSION.DLL"), nullptr};

BOOL Load(OnDemandLibrary& library) {
    if (library.handle) return TRUE;
    library.handle = LoadLibraryA(library.name);
    return library.handle ? TRUE : FALSE;
}

void Unload(OnDemandLibrary& library) {
    if (!library.handle) return;
    FreeLibrary(library.handle);
    library.handle = nullptr;
}

// Looks the entry point up at every call, so that an unload in between is harmless.
template <typename Function>
Function Entry(OnDemandLibrary& library, const char* name) {
    if (!Load(library)) return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(library.handle, name));
}

template <typename Result, typename... Args>
Result Call(OnDemandLibrary& library, const char* name, Result unavailable, Args... args) {
    using Function = Result(WINAPI*)(Args...);
    const auto entry = Entry<Function>(library, name);
    return entry ? entry(args...) : unavailable;
}

}  // namespace

extern "C" {

void __stdcall duShellUnload() {
    Unload(g_shell);
}
BOOL __stdcall duShellLoad() {
    return Load(g_shell);
}
void __stdcall duSpoolUnload() {
    Unload(g_spool);
}
BOOL __stdcall duSpoolLoad() {
    return Load(g_spool);
}
void __stdcall duCommDlgUnload() {
    Unload(g_commDlg);
}
BOOL __stdcall duCommDlgLoad() {
    return Load(g_commDlg);
}
void __stdcall duVersionUnload() {
    Unload(g_version);
}
BOOL __stdcall duVersionLoad() {
    return Load(g_version);
}

HINSTANCE __stdcall duShellExecute(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                   LPCSTR directory, INT show) {
    return Call<HINSTANCE>(g_shell, "ShellExecuteA", nullptr, window, operation, file, parameters, directory,
                           show);
}
UINT __stdcall duDragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    return Call<UINT>(g_shell, "DragQueryFileA", 0u, drop, index, buffer, size);
}
void __stdcall duDragAcceptFiles(HWND window, BOOL accept) {
    using Function = void(WINAPI*)(HWND, BOOL);
    if (const auto entry = Entry<Function>(g_shell, "DragAcceptFiles")) entry(window, accept);
}
void __stdcall duDragFinish(HDROP drop) {
    using Function = void(WINAPI*)(HDROP);
    if (const auto entry = Entry<Function>(g_shell, "DragFinish")) entry(drop);
}
HICON __stdcall duExtractIcon(HINSTANCE instance, LPCSTR file, UINT index) {
    return Call<HICON>(g_shell, "ExtractIconA", nullptr, instance, file, index);
}
HINSTANCE __stdcall duFindExecutable(LPCSTR file, LPCSTR directory, LPSTR result) {
    return Call<HINSTANCE>(g_shell, "FindExecutableA", nullptr, file, directory, result);
}

BOOL __stdcall duOpenPrinter(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults) {
    return Call<BOOL>(g_spool, "OpenPrinterA", FALSE, name, printer, defaults);
}
LONG __stdcall duDocumentProperties(HWND window, HANDLE printer, LPSTR device, PDEVMODEA output,
                                    PDEVMODEA input, DWORD mode) {
    return Call<LONG>(g_spool, "DocumentPropertiesA", 0L, window, printer, device, output, input, mode);
}
BOOL __stdcall duClosePrinter(HANDLE printer) {
    return Call<BOOL>(g_spool, "ClosePrinter", FALSE, printer);
}

HWND __stdcall duFindText(LPFINDREPLACEA record) {
    return Call<HWND>(g_commDlg, "FindTextA", nullptr, record);
}
HWND __stdcall duReplaceText(LPFINDREPLACEA record) {
    return Call<HWND>(g_commDlg, "ReplaceTextA", nullptr, record);
}
BOOL __stdcall duChooseColor(LPCHOOSECOLORA record) {
    return Call<BOOL>(g_commDlg, "ChooseColorA", FALSE, record);
}
DWORD __stdcall duCommDlgExtendedError() {
    return Call<DWORD>(g_commDlg, "CommDlgExtendedError", 0ul);
}
// GetFileTitleA answers in 16 bits; 0xFFFF reads there as -1.
short __stdcall duGetFileTitle(LPCSTR file, LPSTR title, WORD size) {
    return Call<short>(g_commDlg, "GetFileTitleA", static_cast<short>(-1), file, title, size);
}
BOOL __stdcall duPrintDlg(LPPRINTDLGA record) {
    return Call<BOOL>(g_commDlg, "PrintDlgA", FALSE, record);
}
BOOL __stdcall duGetOpenFileName(LPOPENFILENAMEA record) {
    return Call<BOOL>(g_commDlg, "GetOpenFileNameA", FALSE, record);
}
BOOL __stdcall duGetSaveFileName(LPOPENFILENAMEA record) {
    return Call<BOOL>(g_commDlg, "GetSaveFileNameA", FALSE, record);
}

BOOL __stdcall duGetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID buffer) {
    return Call<BOOL>(g_version, "GetFileVersionInfoA", FALSE, file, handle, size, buffer);
}
DWORD __stdcall duGetFileVersionInfoSize(LPCSTR file, LPDWORD handle) {
    return Call<DWORD>(g_version, "GetFileVersionInfoSizeA", 0ul, file, handle);
}
BOOL __stdcall duVerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* pointer, PUINT length) {
    return Call<BOOL>(g_version, "VerQueryValueA", FALSE, block, subBlock, pointer, length);
}

}  // extern "C"
