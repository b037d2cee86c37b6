// A hook library that a test installs on the browser's window thread. Menus belong to the process
// that made them, so the test cannot read another program's menu; this library runs inside that
// program each time a menu is about to show, once its owner has set the items' states, and writes
// the items to a shared block that the test reads.
//
// The block, named by kMenuReaderBlock, holds a 32-bit sequence number that counts the menus
// written, a 32-bit text length, and the text: a line with the owner window's class, then one line
// per item: "id<TAB>state<TAB>type<TAB>text", the numbers in hexadecimal and the item's text with
// its tab written as "\t".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kMenuReaderBlock[] = "LkTestMenuReader";
constexpr DWORD kBlockSize = 65536;

std::string Describe(HMENU menu, HWND owner) {
    char className[64] = {};
    ::GetClassNameA(owner, className, sizeof className);
    std::string text = std::string(className) + "\n";
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char label[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = label;
        info.cch = sizeof label - 1;
        if (!::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        std::string shown;
        for (const char* c = label; *c; ++c) shown += *c == '\t' ? std::string("\\t") : std::string(1, *c);
        char line[400];
        std::snprintf(line, sizeof line, "%x\t%x\t%x\t%s\n", info.hSubMenu ? 0u : info.wID,
                      static_cast<unsigned>(info.fState), static_cast<unsigned>(info.fType), shown.c_str());
        text += line;
    }
    return text;
}

void Publish(const std::string& text) {
    HANDLE mapping = ::OpenFileMappingA(FILE_MAP_WRITE, FALSE, kMenuReaderBlock);
    if (!mapping) return;
    if (auto* block = static_cast<BYTE*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kBlockSize))) {
        const DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), kBlockSize - 8));
        std::memcpy(block + 8, text.data(), length);
        std::memcpy(block + 4, &length, 4);
        // The sequence number goes last, so that a reader that sees it sees the text too.
        MemoryBarrier();
        DWORD sequence = 0;
        std::memcpy(&sequence, block, 4);
        ++sequence;
        std::memcpy(block, &sequence, 4);
        ::UnmapViewOfFile(block);
    }
    ::CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MenuReaderHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        // The window menu is the system's own; only the program's menus are read.
        if (message->message == WM_INITMENUPOPUP && !HIWORD(message->lParam))
            Publish(Describe(reinterpret_cast<HMENU>(message->wParam), message->hwnd));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
