/*
 * Shows the files of a document in a report list, one row per file, and lets the user open,
 * delete, rename or drag them or use a context menu. Each row's item data points to a heap string
 * with the full path, which the row owns until LVN_DELETEITEM frees it. Creating the window loads
 * the saved placement and builds the list in OnCreate, and OnDestroy saves the placement again.
 * List notifications arrive in OnNotify, while accelerators and the small menu arrive as commands;
 * both end in the same handlers. After an action that may remove files, the rows whose files are
 * gone are deleted.
 */
#include "file_ui/summary_wnd.h"

#include <algorithm>

#include "core/path_names.h"
#include "file_ui/core/summary_rules.h"
#include "file_ui/file_drop_source.h"
#include "file_ui/file_icons.h"
#include "file_ui/report_list.h"
#include "file_ui/shell_namespace.h"
#include "file_ui/shell_version.h"
#include "locale_format.h"
#include "respack_ids.h"
#include "utilities.h"
#include "web_doc.h"

namespace {

constexpr const char* kSection = "SummaryWindow";
constexpr UINT kListId = 0;
constexpr int kColumnCount = 5;
// The values serve as indexes into kColumns and as the list's column numbers, and the texts passed
// to InsertRow follow the same order. A new column must be added in all of these places.
enum Column { kColName = 0, kColFolder, kColSize, kColType, kColDate };
struct ColumnSpec {
    UINT title;
    int width;
    int format;
};
constexpr ColumnSpec kColumns[kColumnCount] = {
    {IDS_SUMMARY_COLUMN_NAME, 120, LVCFMT_LEFT}, {IDS_SUMMARY_COLUMN_FOLDER, 120, LVCFMT_LEFT},
    {IDS_SUMMARY_COLUMN_SIZE, 50, LVCFMT_RIGHT}, {IDS_SUMMARY_COLUMN_TYPE, 120, LVCFMT_LEFT},
    {IDS_SUMMARY_COLUMN_DATE, 180, LVCFMT_LEFT},
};
// LVS_OWNERDRAWFIXED makes the list send its drawing messages to this window, where OnOwnerDraw
// passes them back. EditLabel needs LVS_EDITLABELS.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_EDITLABELS |
                             LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                             LVS_SHAREIMAGELISTS;  // the icon object owns the image lists
constexpr DWORD kWindowStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Between the file time's epoch (1601) and the C library's (1970), in 100 ns steps.
constexpr unsigned long long kFileTimeToUnixEpoch = 116444736000000000ULL;
constexpr unsigned long long kFileTimeUnitsPerSecond = 10000000ULL;

// The images of the row marks, put first into both lists, and the overlay numbers they become.
struct RowMark {
    UINT icon;
    UINT overlay;
};
constexpr RowMark kRowMarks[] = {
    {IDI_MARK_INCOMPLETE, CSummaryWnd::kOverlayIncomplete},
    {IDI_MARK_INFECTED, CSummaryWnd::kOverlayInfected},
};

// Row item data is this pointer. Text written through it changes the row's path; the pointer
// itself stays the row's.
std::string* PathOf(LPARAM data) {
    return reinterpret_cast<std::string*>(data);
}

// Null while the program has no main window; callers test for that.
HWND MainWindow() {
    CWinApp* app = GetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}

struct FileFacts {
    unsigned long long size = 0;
    std::time_t created = 0;
};
// False when the file cannot be found or read, which AddEntry and RefreshRows take as no file to
// list.
bool ReadFileFacts(const std::string& path, FileFacts& facts) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // The size comes in two 32-bit halves, so a high half of 1 and a low half of 5 make 4294967301
    // bytes. Widening before the shift keeps the high half.
    facts.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const unsigned long long stamp =
        (static_cast<unsigned long long>(data.ftCreationTime.dwHighDateTime) << 32) |
        data.ftCreationTime.dwLowDateTime;
    // A stamp 20000000 steps after the 1970 epoch gives 2 seconds. The comparison comes first
    // because the subtraction is unsigned and would wrap to a huge value for an earlier or missing
    // time; those become 0.
    facts.created = stamp > kFileTimeToUnixEpoch
                        ? static_cast<std::time_t>((stamp - kFileTimeToUnixEpoch) / kFileTimeUnitsPerSecond)
                        : 0;
    return true;
}

int ProfileInt(const char* entry, int fallback) {
    CWinApp* app = GetApp();
    return app ? app->GetProfileInt(kSection, entry, fallback) : fallback;
}

void WriteProfile(const char* entry, int value) {
    if (CWinApp* app = GetApp()) app->WriteProfileInt(kSection, entry, value);
}

// Loaded without LR_SHARED, so the caller must destroy the icon. Null when there are no resources
// or the icon is missing.
HICON LoadMarkIcon(UINT id, int size) {
    return ResInst
               ? static_cast<HICON>(::LoadImageA(ResInst, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0))
               : nullptr;
}

}  // namespace

// The list object exists from here on but its window only from OnCreate, which is why many methods
// test m_pList->m_hWnd first.
CSummaryWnd::CSummaryWnd()
    : m_pList(std::make_unique<CReportListCtrl>()),
      m_pIcons(std::make_unique<CFileIcons>()),
      m_pLocale(std::make_unique<CLocaleFormat>()) {
    m_messages.On(WM_CREATE, this, &CSummaryWnd::OnCreate);
    m_messages.On(WM_DESTROY, this, &CSummaryWnd::OnDestroy);
    m_messages.On(WM_SIZE, this, &CSummaryWnd::OnSize);
    m_messages.On(WM_WININICHANGE, this, &CSummaryWnd::OnWinIniChange);
    m_messages.On(WM_SYSCOLORCHANGE, this, &CSummaryWnd::OnSysColorChange);
    m_messages.On(WM_SETFOCUS, this, &CSummaryWnd::OnSetFocusMsg);
    m_messages.On(WM_ACTIVATE, this, &CSummaryWnd::OnActivateMsg);
    m_messages.On(WM_CLOSE, this, &CSummaryWnd::OnCloseMsg);
    m_messages.On(WM_RBUTTONUP, this, &CSummaryWnd::OnRButtonUp);
    // WM_DRAWITEM and WM_MEASUREITEM are neighbouring numbers, so this range covers exactly those
    // two.
    m_messages.OnRange(WM_DRAWITEM, WM_MEASUREITEM, this, &CSummaryWnd::OnOwnerDraw);
    m_commands.On(kCmdOpen, this, &CSummaryWnd::OnOpen);
    m_commands.On(kCmdDelete, this, &CSummaryWnd::OnDelete);
    m_commands.On(kCmdRename, this, &CSummaryWnd::OnRename);
}

CSummaryWnd::~CSummaryWnd() {
    // Only the document that made this window names it; a document that went first has said so.
    if (m_pDocument && m_pDocument->SummaryWindow() == this) m_pDocument->SetSummaryWindow(nullptr);
    m_pDocument = nullptr;
}

// Gives a document one window at a time: a second call returns the existing one. The document is
// linked before Create, and the destructor undoes the link if the object goes.
CSummaryWnd* CSummaryWnd::ForDocument(CWebDoc* doc) {
    if (!doc) return nullptr;
    if (CSummaryWnd* existing = doc->SummaryWindow()) return existing;
    auto* window = new CSummaryWnd;
    window->SetDocument(doc);
    if (!window->Create()) {
        // No window was made, so nothing else deletes the object.
        if (window->m_hWnd) {
            window->DestroyWindow();
        } else {
            delete window;
        }
        return nullptr;
    }
    return window;
}

// The old document is told only if it still names this window, so a link it has since made to
// another window survives. Null just detaches.
void CSummaryWnd::SetDocument(CWebDoc* doc) {
    if (m_pDocument && m_pDocument->SummaryWindow() == this) m_pDocument->SetSummaryWindow(nullptr);
    m_pDocument = doc;
    if (doc) doc->SetSummaryWindow(this);
}

// Gathers the screen facts and the saved values first, since PlaceSummaryWindow works on plain
// numbers, then makes the window with the main window as owner.
bool CSummaryWnd::Create() {
    HWND main = MainWindow();
    SummaryPlacementInput place;
    place.mainMinimized = main && ::IsIconic(main);
    place.frameWidth = ::GetSystemMetrics(SM_CXFRAME);
    if (main) {
        RECT rect{};
        ::GetWindowRect(main, &rect);
        place.main = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(main));
        RECT view{};
        // Without an active view that has a window, the main window's client area stands in for
        // its width.
        if (frame && frame->GetActiveView() && frame->GetActiveView()->m_hWnd) {
            ::GetWindowRect(frame->GetActiveView()->m_hWnd, &view);
        } else {
            ::GetClientRect(main, &view);
        }
        place.activeViewWidth = view.right - view.left;
    }
    // Needs the main window's figures filled in above. It widens only the default: a saved Width
    // is used as it is.
    const int extra = SummaryExtraWidth(place);
    place.xPos = ProfileInt("XPos", kSummaryDefaultOffset);
    place.yPos = ProfileInt("YPos", kSummaryDefaultOffset);
    place.width = ProfileInt("Width", kSummaryDefaultWidth + extra);
    place.height = ProfileInt("Height", kSummaryDefaultHeight);
    RECT desktop{};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    place.desktopWidth = desktop.right - desktop.left;
    place.desktopHeight = desktop.bottom - desktop.top;
    const SummaryBox box = PlaceSummaryWindow(place);

    if (ResInst) m_hAccelTable = ::LoadAcceleratorsA(ResInst, MAKEINTRESOURCEA(IDR_SUMMARY_ACCELERATORS));
    if (m_strClassName.empty()) {
        m_strClassName = FrameworkWindowClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                              ::LoadIconA(nullptr, IDI_INFORMATION));
    }
    const std::string title = LoadResString(ResInst, IDS_SUMMARY_TITLE);
    // WM_CREATE is sent inside this call, so the list and its columns exist once it succeeds.
    if (!CreateEx(0, m_strClassName.c_str(), title.c_str(), kWindowStyle, box.left, box.top, box.width,
                  box.height, main, nullptr))
        return false;
    // Follows a minimized main window without taking the focus. AddEntry restores the window
    // later, once the main window is no longer minimized.
    if (place.mainMinimized) ::ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
    return true;
}

// The marks go in before any file icon, and each is registered as an overlay in both image lists
// under the same image number. Returning -1 makes the window creation fail.
LRESULT CSummaryWnd::OnCreate(WPARAM, LPARAM) {
    for (const RowMark& mark : kRowMarks) {
        HICON small = LoadMarkIcon(mark.icon, 16);
        HICON large = LoadMarkIcon(mark.icon, 32);
        const int image = m_pIcons->AddIcons(small, large);
        if (small) ::DestroyIcon(small);
        if (large) ::DestroyIcon(large);
        // A mark that could not be added is skipped and the window still opens.
        if (image < 0) continue;
        // Without the overlays a file of an unfinished or infected transfer would look clean.
        ImageList_SetOverlayImage(m_pIcons->GetImageList(CFileIcons::kSmall), image,
                                  static_cast<int>(mark.overlay));
        ImageList_SetOverlayImage(m_pIcons->GetImageList(CFileIcons::kLarge), image,
                                  static_cast<int>(mark.overlay));
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    if (!m_pList->Create(kListStyle, client, this, kListId, m_pIcons->GetImageList(CFileIcons::kSmall),
                         m_pIcons->GetImageList(CFileIcons::kLarge), nullptr, false))
        return -1;
    // The last argument ties each column to the subitem of the same number.
    for (int c = 0; c < kColumnCount; ++c) {
        m_pList->InsertColumn(c, LoadResString(ResInst, kColumns[c].title), kColumns[c].format,
                              kColumns[c].width, c);
    }
    return 0;
}

// Deletes the rows while the list and this window both still exist, so that LVN_DELETEITEM reaches
// OnNotify and the path strings are freed.
LRESULT CSummaryWnd::OnDestroy(WPARAM, LPARAM) {
    if (m_pList->m_hWnd) ListView_DeleteAllItems(m_pList->m_hWnd);
    HWND main = MainWindow();
    // A minimized window has no meaningful rectangle, so the last saved placement is kept if
    // either window is minimized.
    if (main && main != m_hWnd && !::IsIconic(main) && !::IsIconic(m_hWnd)) {
        RECT own{}, mainRect{};
        ::GetWindowRect(m_hWnd, &own);
        ::GetWindowRect(main, &mainRect);
        // The position is saved relative to the main window: with the main window's left edge at
        // 300 and this one's at 340, XPos is 40. Width and Height are plain sizes.
        WriteProfile("XPos", own.left - mainRect.left);
        WriteProfile("YPos", own.top - mainRect.top);
        WriteProfile("Width", own.right - own.left);
        WriteProfile("Height", own.bottom - own.top);
    }
    return Default();
}

LRESULT CSummaryWnd::OnCloseMsg(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
}

LRESULT CSummaryWnd::OnActivateMsg(WPARAM, LPARAM) {
    // The frame's own handling would make this window the program's main window.
    return Default();
}

// The list fills the whole client area, whose new width and height come in the low and high words.
LRESULT CSummaryWnd::OnSize(WPARAM, LPARAM lParam) {
    if (m_pList->m_hWnd) ::MoveWindow(m_pList->m_hWnd, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
}

// The focus goes straight to the list, so that keys such as Delete and Enter reach it and come
// back as notifications.
LRESULT CSummaryWnd::OnSetFocusMsg(WPARAM, LPARAM) {
    if (m_pList->m_hWnd) ::SetFocus(m_pList->m_hWnd);
    return 0;
}

LRESULT CSummaryWnd::OnWinIniChange(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default();
    // Only top-level windows hear of the change; the list repaints with the new colours and fonts.
    if (m_pList->m_hWnd) ::SendMessageA(m_pList->m_hWnd, WM_WININICHANGE, wParam, lParam);
    // The number or date format may have changed too, so the size and date texts are made again.
    RefreshRows();
    return result;
}

LRESULT CSummaryWnd::OnSysColorChange(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default();
    if (m_pList->m_hWnd) ::SendMessageA(m_pList->m_hWnd, WM_SYSCOLORCHANGE, wParam, lParam);
    return result;
}

// The list's drawing requests arrive here because Windows sends them to the parent. Those that are
// not reflected get the default handling.
LRESULT CSummaryWnd::OnOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ReflectOwnerDraw(m_hWnd, message, wParam, lParam, &result)) return result;
    return Default();
}

// False leaves a message to the normal loop. Key messages are fully handled here and must return
// true, or the loop would dispatch them a second time. Accelerators come first, so that a key with
// a command is not also typed into the list.
bool CSummaryWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
    if (m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg)) return true;
    // The main window's keys (Escape stops its page) are not this window's: the key is handled
    // here and goes no further up the owner chain.
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return true;
}

int CSummaryWnd::RowCount() const {
    return m_pList->m_hWnd ? m_pList->GetItemCount() : 0;
}

// Returns a copy, which stays valid after the row and its string are deleted; empty for a row
// without a path.
std::string CSummaryWnd::RowPath(int row) const {
    const std::string* path = PathOf(m_pList->GetItemData(row));
    return path ? *path : std::string();
}

// Adds a row for a file that exists and silently skips one that does not. The path string belongs
// to the local holder until the row is in, so a failed insert frees it on return.
void CSummaryWnd::AddEntry(const std::string& path, int infected, int completed) {
    FileFacts facts;
    if (!m_pList->m_hWnd || !ReadFileFacts(path, facts)) return;
    const SplitParts parts = SplitPath(path);
    std::string display = parts.extension.empty() ? parts.name : parts.name + "." + parts.extension;
    std::string type;
    int image = -1;
    // The result is not tested: without an icon or a type the row is still added, with image -1 or
    // an empty text.
    m_pIcons->GetFileIcon(path, display, type, image);
    auto copy = std::make_unique<std::string>(path);
    const int row = m_pList->InsertRow(-1, image, reinterpret_cast<LPARAM>(copy.get()),
                                       {display, parts.folder, m_pLocale->FormatKBytes(facts.size), type,
                                        m_pLocale->FormatDateTime(facts.created, false)});
    if (row < 0) return;
    copy.release();  // the row owns it now; LVN_DELETEITEM frees it
    // One overlay at most, and incomplete wins: completed = 0 with infected = 1 shows the
    // incomplete mark. Only the value 1 counts as infected; a complete file with any other value
    // gets no mark.
    const UINT overlay = !completed ? UINT{kOverlayIncomplete} : infected == 1 ? UINT{kOverlayInfected} : 0u;
    if (overlay) ListView_SetItemState(m_pList->m_hWnd, row, INDEXTOOVERLAYMASK(overlay), LVIS_OVERLAYMASK);
    HWND main = MainWindow();
    // Brings back a window that is still minimized, as Create leaves it when the main window was
    // minimized, but not while the main window still is.
    if (main && !::IsIconic(main) && ::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
}

// Reloads the locale settings before formatting, then reads each file again and drops the rows
// whose file cannot be read.
void CSummaryWnd::RefreshRows() {
    m_pLocale->Init();
    // Goes upwards from the last row: deleting row 3 of 5 moves only row 4, which has already been
    // handled.
    for (int row = RowCount() - 1; row >= 0; --row) {
        FileFacts facts;
        if (!ReadFileFacts(RowPath(row), facts)) {
            m_pList->DeleteItem(row);
            continue;
        }
        m_pList->SetItemText(row, kColSize, m_pLocale->FormatKBytes(facts.size));
        m_pList->SetItemText(row, kColDate, m_pLocale->FormatDateTime(facts.created, false));
    }
}

// gone[i] belongs to rows[i], and |rows| must be in ascending order. Working from the end keeps
// the smaller numbers valid: rows {2, 5, 7} with flags {true, false, true} delete row 7, then row
// 2. A row without a flag stays, which covers a menu call that failed before filling |gone|.
void CSummaryWnd::RemoveGoneRows(const std::vector<int>& rows, const std::vector<bool>& gone) {
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (i < gone.size() && gone[i]) m_pList->DeleteItem(rows[i]);
    }
}

std::vector<std::string> CSummaryWnd::PathsOf(const std::vector<int>& rows) const {
    std::vector<std::string> paths;
    for (const int row : rows) paths.push_back(RowPath(row));
    return paths;
}

// The paths are copied before the first file is opened, so the loop does not depend on rows that
// may change meanwhile.
void CSummaryWnd::OnOpen() {
    for (const std::string& path : PathsOf(m_pList->SelectedRows())) {
        if (!path.empty()) CFileIcons::OpenFile(path);
    }
}

void CSummaryWnd::OnDelete() {
    const std::vector<int> rows = m_pList->SelectedRows();
    if (rows.empty()) return;
    // DeleteFiles answers with flags in the order of the paths passed in, which is also the order
    // of |rows|.
    RemoveGoneRows(rows, CFileIcons::DeleteFiles(PathsOf(rows)));
}

// Works on the focused row, since only one label can be edited. The typed name comes back later
// through LVN_ENDLABELEDITA.
void CSummaryWnd::OnRename() {
    const int row = m_pList->FocusedRow();
    if (row >= 0) m_pList->EditLabel(row);
}

// Renames the file first and touches the row only once that has worked, so a failure leaves the
// label and the stored path as they were. A null |typed| means that the edit was cancelled.
bool CSummaryWnd::OnEndLabelEdit(int row, const char* typed) {
    // Whatever happens, the handler sets the label itself: the control's own update is refused.
    if (!typed || row < 0) return false;
    const std::string path = RowPath(row);
    const auto plan = PlanRename(path, m_pList->GetItemText(row, kColName), typed);
    if (!plan) return false;
    // MoveFileA fails if the new name is already taken, so another file is not overwritten; the
    // user sees a message instead.
    if (!::MoveFileA(path.c_str(), plan->newPath.c_str())) {
        const std::string text = LoadResString(ResInst, IDS_RENAME_FAILED);
        ::MessageBoxA(m_hWnd, text.c_str(), GetWindowText().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string label = typed;
    // When the old label was the full name, the typed text can change the extension, so the icon
    // and the type are looked up again.
    if (plan->labelWasFullName) {
        std::string type;
        int image = -1;
        if (m_pIcons->GetFileIcon(plan->newPath, label, type, image)) {
            m_pList->SetItemImage(row, image);
            m_pList->SetItemText(row, kColType, type);
        }
    }
    m_pList->SetItemText(row, kColName, label);
    // The string is changed in place, so the row keeps its pointer. Without this, later actions
    // would still use the old path.
    if (std::string* copy = PathOf(m_pList->GetItemData(row))) *copy = plan->newPath;
    return false;
}

// The flag makes a second LVN_BEGINDRAG that arrives while DragFiles is still running do nothing.
void CSummaryWnd::OnBeginDrag() {
    if (m_bDragging) return;
    m_bDragging = true;
    DragFiles(PathsOf(m_pList->SelectedRows()));
    m_bDragging = false;
}

LRESULT CSummaryWnd::OnRButtonUp(WPARAM, LPARAM lParam) {
    // The point of the message: the cursor's for a click, the focused row's centre for the keyboard.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT inList = point;
    ::MapWindowPoints(m_hWnd, m_pList->m_hWnd, &inList, 1);
    // The hit test needs list coordinates and the menu needs screen ones, hence the two
    // conversions. A click outside the rows shows no menu.
    const int row = m_pList->HitTestEx(inList, nullptr);
    if (row >= 0) {
        ::ClientToScreen(m_hWnd, &point);
        ShowContextMenu(point);
    }
    return Default();
}

// Shows the program's own menu or the shell's, depending on HasNewShell. The own menu sends its
// choice as a command to this window, which reaches OnOpen, OnDelete or OnRename. With the shell's
// menu the shell runs the command itself, and the rows are adjusted afterwards.
void CSummaryWnd::ShowContextMenu(POINT screen) {
    const std::vector<int> rows = m_pList->SelectedRows();
    if (!HasNewShell()) {
        HMENU menu = ::CreatePopupMenu();
        if (!menu) return;
        ::AppendMenuA(menu, MF_STRING, kCmdOpen, LoadResString(ResInst, IDS_SUMMARY_MENU_OPEN).c_str());
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(menu, MF_STRING, kCmdDelete, LoadResString(ResInst, IDS_SUMMARY_MENU_DELETE).c_str());
        ::AppendMenuA(menu, MF_STRING, kCmdRename, LoadResString(ResInst, IDS_SUMMARY_MENU_RENAME).c_str());
        ::SetMenuDefaultItem(menu, kCmdOpen, FALSE);
        ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_LEFTALIGN, screen.x, screen.y, 0, m_hWnd, nullptr);
        ::DestroyMenu(menu);
        return;
    }
    if (rows.empty()) return;
    if (rows.size() == 1) {
        const int row = rows.front();
        bool gone = false, rename = false;
        ShowShellContextMenu(m_hWnd, RowPath(row), screen.x, screen.y, &gone, &rename);
        // Tested before |rename|, because a row whose file has gone must go too and has no label
        // left to edit.
        if (gone) {
            m_pList->DeleteItem(row);
        } else if (rename) {
            m_pList->EditLabel(row);
        }
        return;
    }
    // A shell menu covers items of one folder, so the folder of the first selected file decides.
    // Rows from other folders are deselected, so that the selection on screen matches what the
    // command will act on.
    const FolderSelection selection = SplitByFirstFolder(PathsOf(rows));
    for (const std::size_t other : selection.elsewhere)
        m_pList->ClearItemState(rows[other], LVIS_SELECTED, false);
    std::vector<bool> gone;
    ShowShellContextMenuMulti(m_hWnd, selection.folder, selection.names, screen.x, screen.y, &gone);
    // The flags follow selection.names, so the row list is built from inFolder in the same order.
    // The entries of inFolder are indexes into |rows|, not row numbers: with rows {2, 5, 7} and
    // inFolder {0, 2}, the rows are 2 and 7.
    std::vector<int> shown;
    for (const std::size_t index : selection.inFolder) shown.push_back(rows[index]);
    RemoveGoneRows(shown, gone);
}

// Handles the list's notifications and leaves those of other senders, and codes not listed here,
// to the base class.
bool CSummaryWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || !m_pList->m_hWnd || header->hwndFrom != m_pList->m_hWnd)
        return CFrameWnd::OnNotify(wParam, lParam, result);
    switch (header->code) {
        case LVN_BEGINDRAG: OnBeginDrag(); return true;
        case LVN_KEYDOWN:
            // Only a plain Delete counts; with a modifier key held down, nothing is deleted.
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE &&
                IsModifierState(false, false, false))
                OnDelete();
            return true;
        // The counterpart of the release in AddEntry. Every way of removing a row ends here, so
        // code that deletes rows must not free the path itself.
        case LVN_DELETEITEM: delete PathOf(reinterpret_cast<const NMLISTVIEW*>(lParam)->lParam); return true;
        case LVN_ENDLABELEDITA: {
            const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(lParam);
            *result = OnEndLabelEdit(info->item.iItem, info->item.pszText) ? TRUE : FALSE;
            return true;
        }
        // Enter and a double click both open all the selected files.
        case NM_RETURN:
        case NM_DBLCLK: OnOpen(); return true;
        default: return CFrameWnd::OnNotify(wParam, lParam, result);
    }
}
