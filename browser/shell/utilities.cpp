/*
 * Gathers helpers for temporary folders, resource texts, edge drawing, font measures and finding
 * the active window. Formatted texts run from LoadResString through FormatWith, and the two public
 * formatters differ only in how they build the argument array. Frames are drawn in layers:
 * Draw3dFrame calls Draw3dEdge, which picks two colours for DrawEdgeLines. ResInst is shared by
 * the whole program and has to be set before its texts are asked for, because LoadResString takes
 * a null module as the program itself.
 */
#include "utilities.h"

#include <algorithm>
#include <cstring>

#include "respack_ids.h"

HINSTANCE ResInst = nullptr;

namespace {
constexpr int kMaxText = 1022;
}

CTempDirectory::CTempDirectory() {
    char base[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, base);
    const DWORD thread = ::GetCurrentThreadId();
    std::string folder = base;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // GetTempPathA does not check that the folder exists, so it is made here; otherwise
    // CreateDirectoryA below could fail for want of a parent.
    CreateDirectoryPath(folder);
    // Two objects made in one tick, or a folder left behind, must not share a folder: the number
    // is raised until the folder is new.
    for (DWORD tick = ::GetTickCount(), tries = 0; tries < 1000; ++tick, ++tries) {
        const std::string path = JoinPath(base, TempDirectoryName(thread, tick));
        if (::CreateDirectoryA(path.c_str(), nullptr)) {
            m_strPath = path;
            return;
        }
        // Only a name already taken is worth another number; a failure such as denied access would
        // just repeat. The path then stays empty, and the destructor has nothing to delete.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

CTempDirectory::~CTempDirectory() {
    if (!m_strPath.empty()) DeleteFiles(m_strPath, true, "*");
}

// Deletes the matching files of this one folder and does not go into subfolders. RemoveDirectoryA
// takes only an empty folder, so the folder stays if a subfolder or an unmatched file is left in
// it.
void DeleteFiles(const std::string& folder, bool removeFolder, const char* pattern) {
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA(JoinPath(folder, pattern).c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                ::DeleteFileA(JoinPath(folder, found.cFileName).c_str());
            }
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    // The search handle is closed before this, because an open one keeps the folder in use.
    if (removeFolder) ::RemoveDirectoryA(folder.c_str());
}

// The result tells whether the last folder was created by this call: it is false also when that
// folder was there already.
bool CreateDirectoryPath(const std::string& path) {
    bool last = false;
    for (const auto& step : DirectoryPathSteps(path))
        last = ::CreateDirectoryA(step.c_str(), nullptr) != FALSE;
    return last;
}

// The caller owns the copy and frees it with delete[]. A null text gives an empty string, not
// null.
char* NewString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

std::string LoadResString(HINSTANCE module, UINT id) {
    char buffer[kMaxText + 2] = {};
    // The size passed counts the closing zero: 1023 leaves room for 1022 characters. A missing
    // string gives length 0 and so an empty result, which the tip dialog takes as the end of its
    // list.
    const int length = ::LoadStringA(module ? module : ::GetModuleHandleA(nullptr), id, buffer, kMaxText + 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string LoadAppString(UINT id) {
    return LoadResString(nullptr, id);
}

namespace {
// The array needs an element for each insert the format names, as the system cannot check its
// length. The argument-array flag makes the va_list parameter a plain pointer to these values,
// hence the cast.
std::string FormatWith(const std::string& format, DWORD_PTR* args) {
    if (format.empty()) return {};
    char* text = nullptr;
    // The system allocates, so that a long result is cut here rather than failing.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        format.c_str(), 0, 0, reinterpret_cast<char*>(&text), 0, reinterpret_cast<va_list*>(args));
    std::string result =
        length && text ? std::string(text, std::min<DWORD>(length, kMaxText)) : std::string();
    if (text) ::LocalFree(text);
    return result;
}
}  // namespace

std::string FormatResMessage(HINSTANCE module, UINT id, const char* insert1, const char* insert2) {
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(insert1 ? insert1 : ""),
                        reinterpret_cast<DWORD_PTR>(insert2 ? insert2 : ""),
                        0,
                        0,
                        0,
                        0};
    return FormatWith(LoadResString(module, id), args);
}

std::string FormatResMessageValues(HINSTANCE module, UINT id, const DWORD_PTR* values) {
    DWORD_PTR args[8];
    // Eight values are copied whatever the format uses, so the caller's array must hold at least
    // eight.
    std::copy(values, values + 8, args);
    return FormatWith(LoadResString(module, id), args);
}

std::string GetDocTemplateString(int index) {
    std::string text;
    if (GetApp() && GetApp()->FirstDocTemplate()) {
        GetApp()->FirstDocTemplate()->GetDocString(text, static_cast<CDocTemplate::DocStringIndex>(index));
    }
    return text;
}

std::string GetUserAgentProduct() {
    // These macros give the time this source was compiled, so the numbers change only when it is
    // compiled again. If they cannot be parsed, both become 0.
    const auto stamp = ParseBuildStamp(__DATE__, __TIME__);
    // The array below holds only the address of this text, so it needs a named string that lives
    // until the formatting is done.
    const std::string title = GetDocTemplateString(0);
    const DWORD_PTR values[8] = {reinterpret_cast<DWORD_PTR>(title.c_str()),
                                 7,
                                 0,
                                 static_cast<DWORD_PTR>(stamp ? stamp->dayNumber : 0),
                                 static_cast<DWORD_PTR>(stamp ? stamp->hour : 0),
                                 0,
                                 0,
                                 0};
    return FormatResMessageValues(ResInst, IDS_USER_AGENT_FORMAT, values);
}

// LineTo leaves out its end point, and the coordinates allow for that. For (0,0,10,5) the second
// colour covers x = 9 from y = 0 to 4 and the bottom row y = 4; the first covers x = 0 from y = 3
// up to 0 and the top row as far as x = 8. No pixel is drawn twice.
void DrawEdgeLines(HDC dc, const RECT& r, int colourA, int colourB) {
    CPen penB(::CreatePen(PS_SOLID, 1, ::GetSysColor(colourB)));
    {
        SelectScope select(dc, penB);
        ::MoveToEx(dc, r.right - 1, r.top, nullptr);
        ::LineTo(dc, r.right - 1, r.bottom - 1);
        ::LineTo(dc, r.left - 1, r.bottom - 1);
    }
    CPen penA(::CreatePen(PS_SOLID, 1, ::GetSysColor(colourA)));
    // Declared after the pen, the scope is destroyed before it, so the pen is out of the context
    // when it is deleted.
    SelectScope select(dc, penA);
    ::MoveToEx(dc, r.left, r.bottom - 2, nullptr);
    ::LineTo(dc, r.left, r.top);
    ::LineTo(dc, r.right - 1, r.top);
}

void Draw3dEdge(HDC dc, const RECT& rect, int style) {
    static constexpr struct {
        int a, b;
    } kPairs[] = {
        {COLOR_3DLIGHT, COLOR_3DDKSHADOW},      {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
        {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},  {COLOR_3DDKSHADOW, COLOR_3DLIGHT},
        {COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW}, {COLOR_3DLIGHT, COLOR_BTNSHADOW},
        {COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT}, {COLOR_BTNSHADOW, COLOR_3DLIGHT},
    };
    // The style is a subscript into the table; any other number draws nothing. Style 2 puts the
    // shadow at the top and left, which looks sunken.
    if (style < 0 || style > 7) return;
    DrawEdgeLines(dc, rect, kPairs[style].a, kPairs[style].b);
}

// The rectangle is changed for the caller: (0,0,100,50) comes back as (1,1,99,49), the outline of
// the inner edge.
void Draw3dFrame(HDC dc, RECT& rect, int outerStyle, int innerStyle) {
    Draw3dEdge(dc, rect, outerStyle);
    ::InflateRect(&rect, -1, -1);
    Draw3dEdge(dc, rect, innerStyle);
}

void DrawEtchedLine(HDC dc, int xFrom, int y, int xTo) {
    CPen shadow(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)));
    {
        SelectScope select(dc, shadow);
        ::MoveToEx(dc, xFrom, y, nullptr);
        ::LineTo(dc, xTo, y);
    }
    CPen light(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT)));
    SelectScope select(dc, light);
    ::MoveToEx(dc, xFrom, y + 1, nullptr);
    ::LineTo(dc, xTo, y + 1);
}

DWORD GetFontCharSize(HFONT font) {
    WindowDC screen;
    MemoryDC dc(screen);
    SelectScope select(dc, font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, kLetters, 52, &extent);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    // This is the width over 52 letters, rounded to nearest: 364 gives 14, then 15 / 2 = 7, and
    // 390 gives 15, then 16 / 2 = 8.
    const int width = (extent.cx / 26 + 1) / 2;
    return MAKELONG(width, metrics.tmHeight);
}

// A negative height asks for a character height rather than a cell height. At 96 dots per inch 18
// points give -24, and 8 points give -768 / 72 = -10, cut toward zero.
int PointSizeToHeight(int points, HDC dc) {
    if (dc) return -(points * ::GetDeviceCaps(dc, LOGPIXELSX)) / 72;
    WindowDC screen;
    MemoryDC memory(screen);
    return -(points * ::GetDeviceCaps(memory, LOGPIXELSX)) / 72;
}

// The match is exact: a key not asked for must be up, so asking for Control alone fails while
// Shift is held too.
bool IsModifierState(bool shift, bool control, bool alt) {
    return (::GetKeyState(VK_SHIFT) < 0) == shift && (::GetKeyState(VK_CONTROL) < 0) == control &&
           (::GetKeyState(VK_MENU) < 0) == alt;
}

void SetMenuItemDefault(HMENU menu, UINT id, UINT state) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    // This replaces the item's whole state, so the caller passes on flags such as checked or
    // greyed that should remain.
    info.fState = state | MFS_DEFAULT;
    ::SetMenuItemInfoA(menu, id, FALSE, &info);
}

CFrameWnd* GetActiveFrame() {
    CWinApp* app = GetApp();
    auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    return frame ? frame->GetActiveFrame() : nullptr;
}

int GetActiveViewIndex() {
    CFrameWnd* frame = GetActiveFrame();
    if (!frame || !frame->GetActiveView() || !frame->GetActiveDocument()) return 0;
    const auto& views = frame->GetActiveDocument()->Views();
    const auto found = std::find(views.begin(), views.end(), frame->GetActiveView());
    // A result of 0 means either the first view or that none was found.
    return found == views.end() ? 0 : static_cast<int>(found - views.begin());
}

HWND GetMessageBoxParent() {
    CFrameWnd* frame = GetActiveFrame();
    if (!frame || !frame->m_hWnd) return nullptr;
    HWND top = frame->m_hWnd;
    while (HWND parent = ::GetParent(top)) top = parent;
    // When a dialog is open over the main window, the message has to belong to that dialog, not to
    // the disabled window behind it.
    return ::GetLastActivePopup(top);
}

void ShowPlainMessage(const std::string& text) {
    ::MessageBoxA(GetMessageBoxParent(), text.c_str(), GetApp() ? GetApp()->m_strAppName.c_str() : "", MB_OK);
}

void ShowErrorBox(DWORD value, HWND owner) {
    const DWORD_PTR values[8] = {value, 0, 0, 0, 0, 0, 0, 0};
    std::string format = LoadResString(ResInst, IDS_ERROR_VALUE);
    // The value is a number: the insert is written as one.
    std::string text;
    const size_t at = format.find("%1");
    // A bare %1 is read as a pointer to text, so the number 5 would be taken as an address. "Error
    // %1" becomes "Error %1!u!", and a format that already gives a type after %1 is left alone.
    if (at != std::string::npos && format.compare(at, 3, "%1!") != 0) format.insert(at + 2, "!u!");
    char* out = nullptr;
    DWORD_PTR args[8];
    std::copy(values, values + 8, args);
    if (::FormatMessageA(
            FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
            format.c_str(), 0, 0, reinterpret_cast<char*>(&out), 0, reinterpret_cast<va_list*>(args)) &&
        out) {
        text = out;
    }
    if (out) ::LocalFree(out);
    if (!owner) {
        CFrameWnd* frame = GetActiveFrame();
        owner = frame ? frame->m_hWnd : nullptr;
    }
    ::MessageBoxA(owner, text.c_str(), GetApp() ? GetApp()->m_strAppName.c_str() : "",
                  MB_OK | MB_ICONEXCLAMATION);
}
