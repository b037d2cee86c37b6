// Context help for dialog controls, and the loader of the outside database check-and-repair library.
#include <windows.h>

#include <cstdio>
#include <string>

#include "help_topics.h"
#include "lkmutili.h"
#include "module.h"

namespace {

constexpr int kDebugTextSize = 1024;
constexpr int kInitialPairBytes = 128;
constexpr int kPairGrowth = 64;
constexpr int kPairBytes = 2 * sizeof(DWORD);
constexpr int kLabelId = 0xFFFF;

// The number of pairs collected so far; it starts again with every new, still empty list.
int g_pairCount = 0;

void AddPair(DBuffer& list, DWORD id, DWORD topic) {
    // Keep room for this pair and for the closing pair of zeros.
    if ((g_pairCount + 2) * kPairBytes > list.GetLength()) list.SetLength(list.GetLength() + kPairGrowth);
    auto* pairs = reinterpret_cast<DWORD*>(list.GetPointer());
    if (!pairs) return;
    pairs[2 * g_pairCount] = id;
    pairs[2 * g_pairCount + 1] = topic;
    ++g_pairCount;
}

}  // namespace

extern "C" {

BOOL CALLBACK HelpEnumChildWindowProcCPP(HWND child, LPARAM listPointer) {
    auto* list = reinterpret_cast<DBuffer*>(listPointer);
    const int id = GetDlgCtrlID(child);
    // Labels carry 0xFFFF in old dialog templates and -1 in extended ones.
    if (id == kLabelId || id == -1) return TRUE;
    const auto* pairs = reinterpret_cast<const DWORD*>(list->GetPointer());
    if (!pairs || pairs[0] == 0) g_pairCount = 0;
    AddPair(*list, static_cast<DWORD>(id), static_cast<DWORD>(id) + lkmutili::kHelpTopicBase);
    return TRUE;
}

long __stdcall DefOnCommandHelp(HWND dialog, UINT, LPARAM lParam, const char* helpFile, DWORD* idMap) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info) return 1;
    const int id = GetDlgCtrlID(static_cast<HWND>(info->hItemHandle));
    const DWORD topic = lkmutili::HelpTopic(static_cast<DWORD>(id), idMap);
    char text[kDebugTextSize];
    std::snprintf(text, sizeof text, "WinHelp: help file path = \"%s\" : help ID = 0x%x\n",
                  helpFile ? helpFile : "", static_cast<unsigned>(topic));
    OutputDebugStringA(text);
    // There may be no help viewer at all; the call is made and its answer ignored.
    WinHelpA(dialog, helpFile, HELP_CONTEXTPOPUP, topic);
    return 1;
}

long __stdcall DefOnCommandContextMenu(HWND dialog, UINT, LPARAM, const char* helpFile, DWORD* idMap) {
    DBuffer list(kInitialPairBytes);
    EnumChildWindows(dialog, HelpEnumChildWindowProcCPP, reinterpret_cast<LPARAM>(&list));
    auto* pairs = reinterpret_cast<DWORD*>(list.GetPointer());
    if (pairs && idMap) {
        for (DWORD* pair = pairs; pair[0] != 0; pair += 2) pair[1] = lkmutili::HelpTopic(pair[0], idMap);
    }
    WinHelpA(dialog, helpFile, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(pairs));
    return 1;
}

}  // extern "C"

// ---- Database tools -----------------------------------------------------------------------

namespace {

constexpr const char* kToolLibrary = "ZRCDA32K.DLL";
HMODULE g_toolLibrary = nullptr;

// Loaded from this library's own folder, once; the process's current folder is left alone.
HMODULE ToolLibrary() {
    if (g_toolLibrary) return g_toolLibrary;
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(lkmutili::OwnModule(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::string folder(path, length);
    const size_t cut = folder.find_last_of("\\:");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    g_toolLibrary = LoadLibraryExA((folder + kToolLibrary).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return g_toolLibrary;
}

constexpr DWORD kUnavailable = static_cast<DWORD>(-1);

DWORD CallTool(const char* entry, DWORD argument) {
    using Tool = DWORD(WINAPI*)(DWORD);
    HMODULE library = ToolLibrary();
    if (!library) return kUnavailable;
    const auto tool = reinterpret_cast<Tool>(GetProcAddress(library, entry));
    return tool ? tool(argument) : kUnavailable;
}

}  // namespace

extern "C" {

DWORD __stdcall duCheckDatabase(DWORD argument) {
    return CallTool("ZRCDACHKCheckDatabase", argument);
}
DWORD __stdcall duOptimizeDatabase(DWORD argument) {
    return CallTool("ZRCDACHKOptimizeDatabase", argument);
}
DWORD __stdcall duRebuildDatabase(DWORD argument) {
    return CallTool("ZRCDACHKRebuildDatabase", argument);
}

}  // extern "C"
