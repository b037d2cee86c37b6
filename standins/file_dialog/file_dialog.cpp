/*
 * Shows the system's open or save dialog, with an optional owner-drawn button that jumps to a
 * given folder. The constructor gathers the settings; DoModal points the OPENFILENAMEA structure
 * at them and, when there is a place, builds a dialog template in memory and installs PlaceHook.
 * The hook gets the object back through lCustData and passes clicks to GoToPlace and painting to
 * DrawPlace. After a confirmed choice inside the place's folder, the callback is given the file.
 */
#include "file_dialog/file_dialog.h"

#include "framework/docview.h"

namespace {

// The place's row below the dialog's own controls, in dialog units.
constexpr short kPlaceRowWidth = 200;
constexpr short kPlaceRowHeight = 22;
constexpr short kPlaceLeft = 6;
constexpr short kPlaceTop = 3;
constexpr short kPlaceWidth = 90;
constexpr short kPlaceHeight = 16;
constexpr WORD kButtonClassAtom = 0x0080;
constexpr int kIconGap = 4;  // pixels around the icon on the button
// The file-name field of the dialog.
constexpr int kFileNameField = 0x47C;

// Words of an in-memory dialog template.
class CTemplateWords {
public:
    void Add(WORD word) { m_words.push_back(word); }
    // Low word first, as a DWORD lies in memory. The argument's type picks the overload and so the
    // field's width, which is why the template code spells out WORD{0} and DWORD{0}.
    void Add(DWORD value) {
        Add(LOWORD(value));
        Add(HIWORD(value));
    }
    void AddText(const std::string& text) {
        // Template text is 16-bit. Going through unsigned char keeps a byte such as 0xE9 at 0x00E9
        // instead of sign-extending it to 0xFFE9.
        for (unsigned char c : text) Add(static_cast<WORD>(c));
        Add(WORD{0});
    }
    void AlignToDword() {
        if (m_words.size() % 2) Add(WORD{0});
    }
    // Returns DWORDs so that the template's memory itself starts on a DWORD boundary, which the
    // alignment inside it counts from.
    std::vector<DWORD> Take() {
        AlignToDword();
        std::vector<DWORD> out(m_words.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = MAKELONG(m_words[2 * i], m_words[2 * i + 1]);
        return out;
    }

private:
    std::vector<WORD> m_words;
};

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CFileDialogEx::CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                             const char* filter, CWnd* parent, const CSpecialFolder* folder,
                             SpecialFolderCallback callback)
    : m_bOpen(open),
      m_filter(BuildFilter(filter ? filter : "")),
      m_defaultExtension(defaultExtension ? defaultExtension : ""),
      m_callback(callback) {
    // Cuts a longer name to MAX_PATH - 1 characters and always terminates it.
    if (fileName) lstrcpynA(m_file, fileName, MAX_PATH);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : (GetApp() ? GetApp()->MessageBoxOwner() : nullptr);
    m_ofn.Flags = flags | OFN_EXPLORER;
    // A place without a path is ignored and the plain dialog appears; GoToPlace relies on the path
    // not being empty.
    if (folder && !folder->path.empty()) {
        m_place = *folder;
        m_bHasPlace = true;
    }
}

// True for a path below the folder at any depth, but not for the folder itself. The folder is
// taken by value because its trailing slashes are stripped.
bool CFileDialogEx::IsInsideFolder(const std::string& path, std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // The separator must follow the folder's name directly: with C:\Docs, the path C:\Docs\a.txt
    // has one at index 7, while C:\Docs2\a.txt has a '2' there and is refused.
    if (folder.empty() || path.size() <= folder.size() ||
        (path[folder.size()] != '\\' && path[folder.size()] != '/'))
        return false;
    // Compares just the folder's length of both texts, ignoring case and independent of the user's
    // locale.
    return ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(folder.size()),
                            folder.c_str(), static_cast<int>(folder.size())) == CSTR_EQUAL;
}

// Writes a DLGTEMPLATE and one DLGITEMTEMPLATE field by field, so the order and width of the calls
// are the format. The style has no DS_SETFONT, hence no font fields after the title.
void CFileDialogEx::BuildPlaceTemplate() {
    CTemplateWords words;
    words.Add(DWORD{WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL | DS_3DLOOK});
    words.Add(DWORD{0});  // extended style
    words.Add(WORD{1});   // one control
    words.Add(WORD{0});
    words.Add(WORD{0});
    words.Add(static_cast<WORD>(kPlaceRowWidth));
    words.Add(static_cast<WORD>(kPlaceRowHeight));
    words.Add(WORD{0});  // no menu
    words.Add(WORD{0});  // the standard class
    words.Add(WORD{0});  // no title
    // A control entry must start on a DWORD boundary. The 12 words so far already end on one; a
    // title with text could change that.
    words.AlignToDword();
    words.Add(DWORD{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW});
    words.Add(DWORD{0});
    words.Add(static_cast<WORD>(kPlaceLeft));
    words.Add(static_cast<WORD>(kPlaceTop));
    words.Add(static_cast<WORD>(kPlaceWidth));
    words.Add(static_cast<WORD>(kPlaceHeight));
    words.Add(static_cast<WORD>(kPlaceButton));
    // 0xFFFF says that the next word is a class atom and not the start of a class name.
    words.Add(WORD{0xFFFF});
    words.Add(kButtonClassAtom);
    words.AddText(m_place.displayName);
    words.Add(WORD{0});  // no creation data
    // Kept in a member because the dialog reads it after this function has returned.
    m_placeTemplate = words.Take();
}

// |child| is the window made from the template; the file dialog itself is its parent.
UINT_PTR CALLBACK CFileDialogEx::PlaceHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For this message lParam is the OPENFILENAMEA structure. Its lCustData, the object's
        // address, is stored in the window for the messages that follow.
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        ::SetWindowLongPtrA(child, DWLP_USER, ofn->lCustData);
        // The place is written in the dialog's own font.
        const LRESULT font = ::SendMessageA(::GetParent(child), WM_GETFONT, 0, 0);
        ::SendDlgItemMessageA(child, kPlaceButton, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
        return TRUE;
    }
    const auto* self = reinterpret_cast<const CFileDialogEx*>(::GetWindowLongPtrA(child, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no object yet and get the default handling.
    if (!self) return FALSE;
    if (message == WM_COMMAND && LOWORD(wParam) == kPlaceButton && HIWORD(wParam) == BN_CLICKED) {
        self->GoToPlace(child);
        return TRUE;
    }
    if (message == WM_DRAWITEM && wParam == kPlaceButton) {
        self->DrawPlace(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    return FALSE;
}

void CFileDialogEx::GoToPlace(HWND child) const {
    // A folder that is not there would be taken as a file name and end the dialog.
    if (!IsFolder(m_place.path)) {
        ::MessageBeep(MB_ICONWARNING);
        return;
    }
    HWND dialog = ::GetParent(child);
    // The dialog moves to a folder typed as the name and confirmed; the name typed so far is kept.
    char typed[MAX_PATH] = {};
    ::SendMessageA(dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(typed));
    // The messages below are sent, not posted, so the dialog has handled the confirmation before
    // the typed name is put back.
    std::string folder = m_place.path;
    if (folder.back() != '\\') folder += '\\';
    ::SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameField, reinterpret_cast<LPARAM>(folder.c_str()));
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    ::SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameField, reinterpret_cast<LPARAM>(typed));
}

void CFileDialogEx::DrawPlace(const DRAWITEMSTRUCT& item) const {
    RECT area = item.rcItem;
    UINT state = DFCS_BUTTONPUSH;
    if (item.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
    ::DrawFrameControl(item.hDC, &area, DFC_BUTTON, state);
    const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
    int textLeft = area.left + kIconGap;
    if (m_place.smallIcon) {
        // Centres the icon vertically: a 26-pixel button and a 16-pixel icon leave 5 pixels above.
        const int top = area.top + (area.bottom - area.top - iconSize) / 2;
        ::DrawIconEx(item.hDC, textLeft, top, m_place.smallIcon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
        // With a 16-pixel icon the text starts 24 pixels from the left edge, without an icon 4.
        textLeft += iconSize + kIconGap;
    }
    RECT text = {textLeft, area.top, area.right - kIconGap, area.bottom};
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(COLOR_BTNTEXT));
    ::DrawTextA(item.hDC, m_place.displayName.c_str(), -1, &text,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = area;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(item.hDC, &focus);
    }
}

// Turns "Name|patterns" pairs into the zero-separated list the system dialog reads.
// "Web|htm;.html|All|" becomes Web, *.htm;*.html, All and *.*, each ended by a zero, with one more
// zero at the end.
std::string CFileDialogEx::BuildFilter(const std::string& filter) {
    if (filter.empty()) return {};
    std::string out;
    size_t at = 0;
    while (at < filter.size()) {
        size_t bar = filter.find('|', at);
        const std::string name = filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        std::string patterns;
        if (bar != std::string::npos) {
            const size_t next = filter.find('|', bar + 1);
            patterns = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            at = next == std::string::npos ? filter.size() : next + 1;
        } else {
            at = filter.size();
        }
        // Drops the patterns along with the missing name; this also swallows surplus bars at the
        // end of the filter.
        if (name.empty()) continue;
        // A bare extension list ("htm;html") is made into patterns.
        std::string expanded;
        size_t p = 0;
        // <= lets an empty pattern list run once and leave by the break; substr accepts a start
        // equal to the size.
        while (p <= patterns.size()) {
            const size_t semi = patterns.find(';', p);
            std::string item = patterns.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!item.empty()) {
                // Items with a wildcard of their own, such as "index.*", pass unchanged.
                if (item.find('*') == std::string::npos && item.find('?') == std::string::npos) {
                    item = "*." + (item[0] == '.' ? item.substr(1) : item);
                }
                if (!expanded.empty()) expanded += ';';
                expanded += item;
            }
            if (semi == std::string::npos) break;
            p = semi + 1;
        }
        if (expanded.empty()) expanded = "*.*";
        out += name;
        // Added as a character: the string literal "\0" would append nothing.
        out += '\0';
        out += expanded;
        out += '\0';
    }
    out += '\0';
    return out;
}

std::string CFileDialogEx::GetFileName() const {
    const std::string path = m_file;
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

INT_PTR CFileDialogEx::DoModal() {
    // The pointers are set at each call because they refer to members that must stay unchanged
    // while the dialog is open. Empty texts become null, which selects the system's defaults.
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    m_ofn.lpstrTitle = m_title.empty() ? nullptr : m_title.c_str();
    if (m_bHasPlace) {
        BuildPlaceTemplate();
        // With OFN_ENABLETEMPLATEHANDLE, hInstance holds the template's memory. OFN_ENABLETEMPLATE
        // would make it a module to load a resource from, so that flag is removed.
        m_ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
        m_ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLETEMPLATE);
        m_ofn.hInstance = reinterpret_cast<HINSTANCE>(m_placeTemplate.data());
        m_ofn.lpfnHook = &CFileDialogEx::PlaceHook;
        m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    }
    const BOOL ok = m_bOpen ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    // Cancelling and a failure of the dialog look the same to the caller, and neither reaches the
    // callback.
    if (!ok) return IDCANCEL;
    if (m_bHasPlace && m_callback && IsInsideFolder(m_file, m_place.path)) m_callback(m_file);
    return IDOK;
}
