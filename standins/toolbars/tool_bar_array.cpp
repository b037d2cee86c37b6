#include "toolbars/tool_bar_array.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "framework/dialog_template.h"

namespace {

constexpr UINT kAnimationTimer = 1;
constexpr UINT kAnimationPeriodMs = 120;
constexpr int kButtonImageSize = 16;
constexpr COLORREF kImageMaskColour = RGB(255, 0, 255);
constexpr const char* kLayoutKey = "Toolbars";
constexpr WORD kOptionsFirstBarId = 1000;
constexpr WORD kOptionsToolTipsId = 1099;

// A button's state as its update handler sets it.
class ButtonCmdUI : public CCmdUI {
public:
    explicit ButtonCmdUI(HWND toolbar) : m_toolbar(toolbar) {}
    void Enable(bool on) override {
        CCmdUI::Enable(on);
        ::SendMessageA(m_toolbar, TB_ENABLEBUTTON, m_nID, MAKELPARAM(on ? TRUE : FALSE, 0));
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        ::SendMessageA(m_toolbar, TB_CHECKBUTTON, m_nID, MAKELPARAM(check ? TRUE : FALSE, 0));
    }

private:
    HWND m_toolbar;
};

// One registry key below the application's profile key, opened for one scope.
class LayoutKey {
public:
    LayoutKey(const std::string& sub, bool create) {
        const std::string path =
            GetApp()->GetAppKeyPath() + "\\" + kLayoutKey + (sub.empty() ? "" : "\\" + sub);
        if (create) {
            ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                              nullptr);
        } else {
            ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_key);
        }
    }
    ~LayoutKey() {
        if (m_key) ::RegCloseKey(m_key);
    }
    LayoutKey(const LayoutKey&) = delete;
    LayoutKey& operator=(const LayoutKey&) = delete;
    explicit operator bool() const { return m_key != nullptr; }

    void SetInt(const char* name, DWORD value) const {
        ::RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void SetText(const char* name, const std::string& text) const {
        ::RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
    }
    void SetIds(const char* name, const std::vector<UINT>& ids) const {
        std::vector<BYTE> data;
        for (UINT id : ids) {
            for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<BYTE>(id >> shift));
        }
        ::RegSetValueExA(m_key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    }
    std::optional<DWORD> GetInt(const char* name) const {
        DWORD type = 0, value = 0, size = sizeof value;
        if (::RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value) {
            return std::nullopt;
        }
        return value;
    }
    std::string GetText(const char* name) const {
        char text[512] = {};
        DWORD type = 0, size = sizeof text - 1;
        if (::RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return {};
        }
        text[std::min<DWORD>(size, sizeof text - 1)] = '\0';
        return text;
    }
    std::vector<UINT> GetIds(const char* name) const {
        BYTE data[1024];
        DWORD type = 0, size = sizeof data;
        std::vector<UINT> ids;
        if (::RegQueryValueExA(m_key, name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
            type != REG_BINARY) {
            return ids;
        }
        for (DWORD at = 0; at + 4 <= size; at += 4) {
            ids.push_back(
                static_cast<UINT>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24));
        }
        return ids;
    }

private:
    HKEY m_key = nullptr;
};

}  // namespace

// ---- button bars

bool ZRToolBar::Create(CFrameWnd* frame, HIMAGELIST images, const std::vector<UINT>& imageIds,
                       const std::vector<UINT>& buttons) {
    m_buttons = buttons;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                        CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE;
    if (!CreateEx(0, TOOLBARCLASSNAMEA, "", style, RECT{0, 0, 100, 30}, frame->m_hWnd, nullptr)) return false;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    std::vector<TBBUTTON> tb;
    for (UINT id : buttons) {
        TBBUTTON button{};
        if (id == 0) {
            button.fsStyle = BTNS_SEP;
            button.iBitmap = 6;
        } else {
            const auto image = std::find(imageIds.begin(), imageIds.end(), id);
            button.iBitmap =
                image == imageIds.end() ? I_IMAGENONE : static_cast<int>(image - imageIds.begin());
            button.idCommand = static_cast<int>(id);
            button.fsState = 0;  // until the first update pass applies the command's rule
            button.fsStyle = BTNS_BUTTON;
        }
        tb.push_back(button);
    }
    SendMessage(TB_ADDBUTTONSA, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
    SendMessage(TB_AUTOSIZE);
    return true;
}

int ZRToolBar::CalcHeight(int) {
    const DWORD size = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
    return HIWORD(size) + 6;
}

void ZRToolBar::OnUpdateCmdUI(CFrameWnd* target) {
    for (UINT id : m_buttons) {
        if (id == 0) continue;
        ButtonCmdUI ui(m_hWnd);
        ui.m_nID = id;
        if (!target->OnCmdMsg(id, &ui)) ui.Enable(false);
    }
}

void ZRToolBar::AppendButton(UINT id, int image) {
    TBBUTTON button{};
    button.iBitmap = id == 0 ? 6 : image;
    button.idCommand = static_cast<int>(id);
    button.fsStyle = id == 0 ? BTNS_SEP : BTNS_BUTTON;
    SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    m_buttons.push_back(id);
}

void ZRToolBar::RemoveButton(UINT id) {
    const auto found = std::find(m_buttons.rbegin(), m_buttons.rend(), id);
    if (found == m_buttons.rend()) return;
    const auto index =
        static_cast<WPARAM>(m_buttons.size() - 1 - static_cast<size_t>(found - m_buttons.rbegin()));
    SendMessage(TB_DELETEBUTTON, index);
    m_buttons.erase(m_buttons.begin() + static_cast<std::ptrdiff_t>(index));
}

bool ZRToolBar::IsButtonEnabled(UINT id) const {
    return SendMessage(TB_ISBUTTONENABLED, id) != 0;
}

// ---- the animation bar

CAnimationBar::CAnimationBar() {
    m_messages.On(WM_PAINT, this, &CAnimationBar::OnPaint);
    m_messages.On(WM_TIMER, this, &CAnimationBar::OnTimer);
}

bool CAnimationBar::Create(CFrameWnd* frame, const std::vector<UINT>& frames) {
    m_frames = frames;
    // The strip's frames are squares side by side, as tall as the strip.
    HMODULE pack = ::GetModuleHandleA("RESPACK.dll");
    if (pack && !frames.empty()) {
        m_strip.Reset(static_cast<HBITMAP>(
            ::LoadImageA(pack, MAKEINTRESOURCEA(frames.front()), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    }
    if (m_strip) {
        BITMAP info{};
        ::GetObjectA(m_strip, sizeof info, &info);
        m_nFrameSize = info.bmHeight;
        m_nFrameCount = std::max(1, info.bmHeight ? static_cast<int>(info.bmWidth / info.bmHeight) : 1);
    } else {
        m_nFrameSize = 32;
    }
    return CreateEx(0, FrameworkWindowClass(CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), "",
                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, m_nFrameSize + 8, m_nFrameSize + 8},
                    frame->m_hWnd, nullptr);
}

int CAnimationBar::CalcHeight(int) {
    return m_nFrameSize + 6;
}
int CAnimationBar::FixedWidth() const {
    return m_nFrameSize + 12;
}

void CAnimationBar::SetAnimating(bool on) {
    if (on == m_bAnimating) return;
    m_bAnimating = on;
    if (on) {
        ::SetTimer(m_hWnd, kAnimationTimer, kAnimationPeriodMs, nullptr);
    } else {
        ::KillTimer(m_hWnd, kAnimationTimer);
        m_nFrame = 0;
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CAnimationBar::OnTimer(WPARAM id, LPARAM) {
    if (id == kAnimationTimer) {
        m_nFrame = (m_nFrame + 1) % m_nFrameCount;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT CAnimationBar::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    if (m_strip) {
        MemoryDC source(dc);
        SelectScope select(source, m_strip);
        const int x = (client.right - m_nFrameSize) / 2, y = (client.bottom - m_nFrameSize) / 2;
        ::BitBlt(dc, x, y, m_nFrameSize, m_nFrameSize, source, m_nFrame * m_nFrameSize, 0, SRCCOPY);
    }
    ::DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// ---- the URL combo bar

// The combo box's edit field: Enter hands the text on, Escape gives up; editing keys stay here.
class CUrlComboBar::CEnterEdit : public CWnd {
public:
    explicit CEnterEdit(CUrlComboBar* bar) : m_pBar(bar) {}
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN) return false;
        const bool dropped = ::SendMessageA(m_pBar->ComboWindow(), CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (msg->wParam == VK_RETURN) {
            if (dropped) ::SendMessageA(m_pBar->ComboWindow(), CB_SHOWDROPDOWN, FALSE, 0);
            m_pBar->FireEntered();
            return true;
        }
        if (msg->wParam == VK_ESCAPE && !dropped) {
            m_pBar->FireCancelled();
            return true;
        }
        // Keys of the field itself must not become the frame's accelerators.
        const bool control = ::GetKeyState(VK_CONTROL) < 0;
        if ((control && (msg->wParam == 'C' || msg->wParam == 'V' || msg->wParam == 'X' ||
                         msg->wParam == 'Z' || msg->wParam == 'A')) ||
            msg->wParam == VK_DELETE || msg->wParam == VK_INSERT) {
            ::TranslateMessage(msg);
            ::DispatchMessageA(msg);
            return true;
        }
        return false;
    }

private:
    CUrlComboBar* m_pBar;
};

CUrlComboBar::CUrlComboBar() {
    m_messages.On(WM_SIZE, this, &CUrlComboBar::OnSize);
}

bool CUrlComboBar::Create(CFrameWnd* frame, const std::string& label, int widthChars) {
    m_strLabel = label;
    m_nWidthChars = widthChars;
    if (!CreateEx(0, FrameworkWindowClass(CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), "",
                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{0, 0, 300, 30},
                  frame->m_hWnd, nullptr)) {
        return false;
    }
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    m_label = ::CreateWindowExA(0, "STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE,
                                0, 0, 10, 10, m_hWnd, nullptr, module, nullptr);
    m_combo = ::CreateWindowExA(
        0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
        0, 0, 100, 200, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)), module, nullptr);
    if (!m_label || !m_combo) return false;
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::SendMessageA(m_label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageA(m_combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(m_combo, &info) && info.hwndItem) {
        m_edit = std::make_unique<CEnterEdit>(this);
        m_edit->SubclassWindow(info.hwndItem);
    }
    return true;
}

int CUrlComboBar::CalcHeight(int) {
    RECT combo;
    ::GetWindowRect(m_combo, &combo);
    return combo.bottom - combo.top + 8;
}

LRESULT CUrlComboBar::OnSize(WPARAM, LPARAM lParam) {
    const int width = LOWORD(lParam), height = HIWORD(lParam);
    WindowDC screen;
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    SelectScope select(screen, font);
    SIZE extent{};
    ::GetTextExtentPoint32A(screen, m_strLabel.c_str(), static_cast<int>(m_strLabel.size()), &extent);
    RECT combo;
    ::GetWindowRect(m_combo, &combo);
    const int comboHeight = combo.bottom - combo.top;
    const int labelWidth = extent.cx + 8;
    ::MoveWindow(m_label, 6, 0, labelWidth, height, TRUE);
    ::SetWindowPos(m_combo, nullptr, 6 + labelWidth, (height - comboHeight) / 2,
                   std::max(40, width - labelWidth - 12), 200, SWP_NOZORDER);
    return 0;
}

bool CUrlComboBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(lParam) == m_combo && HIWORD(wParam) == CBN_SELENDOK) {
        const LRESULT index = ::SendMessageA(m_combo, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR) {
            const LRESULT length = ::SendMessageA(m_combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
            std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
            ::SendMessageA(m_combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(text.data()));
            text.resize(std::strlen(text.c_str()));
            ::SetWindowTextA(m_combo, text.c_str());
            FireEntered();
        }
        return true;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CUrlComboBar::SetCallbacks(EnteredCallback entered, CancelledCallback cancelled, void* context) {
    m_entered = std::move(entered);
    m_cancelled = std::move(cancelled);
    m_pContext = context;
}

void CUrlComboBar::SetText(const std::string& text) {
    ::SetWindowTextA(m_combo, text.c_str());
}

std::string CUrlComboBar::GetText() const {
    const int length = ::GetWindowTextLengthA(m_combo);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(m_combo, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

void CUrlComboBar::SetItems(const std::vector<std::string>& items) {
    const std::string text = GetText();
    ::SendMessageA(m_combo, CB_RESETCONTENT, 0, 0);
    for (const auto& item : items)
        ::SendMessageA(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SetText(text);
}

void CUrlComboBar::FireEntered() {
    if (m_entered) m_entered(m_pContext, GetText());
}

void CUrlComboBar::FireCancelled() {
    if (m_cancelled) m_cancelled(m_pContext);
}

// ---- the array

CToolBarArray::CToolBarArray() = default;

CToolBarArray::~CToolBarArray() {
    Destroy();
    if (m_images) ::ImageList_Destroy(m_images);
}

bool CToolBarArray::Create(CFrameWnd* frame, UINT bitmapId, const UINT* imageIds, int imageCount,
                           const char*) {
    m_pFrame = frame;
    m_imageIds.assign(imageIds, imageIds + std::max(imageCount, 0));
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageA(
        ::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap && bitmapId != 0) return false;
    m_images = ::ImageList_Create(kButtonImageSize, kButtonImageSize, ILC_COLOR24 | ILC_MASK, imageCount, 4);
    if (!m_images) {
        if (bitmap) ::DeleteObject(bitmap);
        return false;
    }
    if (bitmap) {
        ::ImageList_AddMasked(m_images, bitmap, kImageMaskColour);
        ::DeleteObject(bitmap);
    }
    return true;
}

std::unique_ptr<ZRToolBar> CToolBarArray::MakeToolBar(const std::vector<UINT>& ids) {
    auto bar = std::make_unique<ZRToolBar>();
    if (!bar->Create(m_pFrame, m_images, m_imageIds, ids)) return nullptr;
    if (!m_bToolTips) bar->SendMessage(TB_SETTOOLTIPS, 0);
    return bar;
}

int CToolBarArray::AddToolBar(const std::string& name, const UINT* ids, int count) {
    if (!m_pFrame) return -1;
    auto bar = MakeToolBar(std::vector<UINT>(ids, ids + std::max(count, 0)));
    if (!bar) return -1;
    bar->m_strName = name;
    m_pFrame->AddControlBar(bar.get());
    m_bars.push_back(std::move(bar));
    return Count() - 1;
}

int CToolBarArray::AddAniBar(const UINT* frames, int count, const std::string& name) {
    if (!m_pFrame) return -1;
    auto bar = std::make_unique<CAnimationBar>();
    if (!bar->Create(m_pFrame, std::vector<UINT>(frames, frames + std::max(count, 0)))) return -1;
    bar->m_strName = name;
    m_pFrame->AddControlBar(bar.get());
    m_bars.push_back(std::move(bar));
    return Count() - 1;
}

int CToolBarArray::AddComboBar(const std::string& label, const std::string& name, int widthChars) {
    if (!m_pFrame) return -1;
    auto bar = std::make_unique<CUrlComboBar>();
    if (!bar->Create(m_pFrame, label, widthChars)) return -1;
    bar->m_strName = name;
    m_pFrame->AddControlBar(bar.get());
    m_bars.push_back(std::move(bar));
    return Count() - 1;
}

CBarBase* CToolBarArray::GetToolBar(int index) const {
    return index >= 0 && index < Count() ? m_bars[static_cast<size_t>(index)].get() : nullptr;
}

CAnimationBar* CToolBarArray::FindAniBar() const {
    for (const auto& bar : m_bars) {
        if (bar->Kind() == BarKind::Animation) return static_cast<CAnimationBar*>(bar.get());
    }
    return nullptr;
}

CUrlComboBar* CToolBarArray::FindComboBar() const {
    for (const auto& bar : m_bars) {
        if (bar->Kind() == BarKind::Combo) return static_cast<CUrlComboBar*>(bar.get());
    }
    return nullptr;
}

void CToolBarArray::PlaceBars() {
    // Button bars and the animation bar share the first row, combo bars get a row each below.
    int row = 1;
    for (const auto& bar : m_bars) {
        bar->m_nRow = bar->Kind() == BarKind::Combo ? row++ : 0;
        bar->m_dwAlign = CBRS_ALIGN_TOP;
    }
    MoveBars();
}

void CToolBarArray::AddNextBack() {
    DelNextBack();
    for (const auto& bar : m_bars) {
        if (bar->Kind() != BarKind::Buttons) continue;
        auto& buttons = static_cast<ZRToolBar&>(*bar);
        for (UINT id : {static_cast<UINT>(ID_PREV_PANE), static_cast<UINT>(ID_NEXT_PANE)}) {
            if (std::find(buttons.Buttons().begin(), buttons.Buttons().end(), id) != buttons.Buttons().end())
                continue;
            if (m_nextBackAdded.empty()) {
                buttons.AppendButton(0, 0);
                m_nextBackAdded.push_back(0);
            }
            const auto image = std::find(m_imageIds.begin(), m_imageIds.end(), id);
            buttons.AppendButton(
                id, image == m_imageIds.end() ? I_IMAGENONE : static_cast<int>(image - m_imageIds.begin()));
            m_nextBackAdded.push_back(id);
        }
        MoveBars();
        return;
    }
}

void CToolBarArray::DelNextBack() {
    if (m_nextBackAdded.empty()) return;
    for (const auto& bar : m_bars) {
        if (bar->Kind() != BarKind::Buttons) continue;
        auto& buttons = static_cast<ZRToolBar&>(*bar);
        for (auto it = m_nextBackAdded.rbegin(); it != m_nextBackAdded.rend(); ++it)
            buttons.RemoveButton(*it);
        break;
    }
    m_nextBackAdded.clear();
}

void CToolBarArray::MoveBars() {
    if (m_pFrame) m_pFrame->RecalcLayout();
}

void CToolBarArray::Save() const {
    if (!GetApp()) return;
    const std::string root = GetApp()->GetAppKeyPath() + "\\" + kLayoutKey;
    ::RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    LayoutKey top("", true);
    if (!top) return;
    top.SetInt("Count", static_cast<DWORD>(m_bars.size()));
    top.SetInt("ToolTips", m_bToolTips ? 1 : 0);
    for (size_t i = 0; i < m_bars.size(); ++i) {
        const CBarBase& bar = *m_bars[i];
        LayoutKey key("Bar" + std::to_string(i), true);
        if (!key) continue;
        key.SetInt("Kind", static_cast<DWORD>(bar.Kind()));
        key.SetText("Name", bar.m_strName);
        key.SetInt("Visible", bar.m_bVisible ? 1 : 0);
        key.SetInt("Row", static_cast<DWORD>(bar.m_nRow));
        key.SetInt("Side", bar.m_dwAlign);
        switch (bar.Kind()) {
            case BarKind::Buttons: key.SetIds("Buttons", static_cast<const ZRToolBar&>(bar).Buttons()); break;
            case BarKind::Animation:
                key.SetIds("Frames", static_cast<const CAnimationBar&>(bar).Frames());
                break;
            case BarKind::Combo:
                key.SetText("Label", static_cast<const CUrlComboBar&>(bar).Label());
                key.SetInt("Width", static_cast<DWORD>(static_cast<const CUrlComboBar&>(bar).WidthChars()));
                break;
        }
    }
}

bool CToolBarArray::Load() {
    if (!GetApp() || !m_pFrame) return false;
    LayoutKey top("", false);
    if (!top) return false;
    const auto count = top.GetInt("Count");
    if (!count || *count == 0 || *count > 64) return false;
    m_bToolTips = top.GetInt("ToolTips").value_or(1) != 0;
    for (DWORD i = 0; i < *count; ++i) {
        LayoutKey key("Bar" + std::to_string(i), false);
        if (!key) continue;
        const auto kind = key.GetInt("Kind");
        const std::string name = key.GetText("Name");
        int index = -1;
        if (kind == static_cast<DWORD>(BarKind::Buttons)) {
            const auto ids = key.GetIds("Buttons");
            index = AddToolBar(name, ids.data(), static_cast<int>(ids.size()));
        } else if (kind == static_cast<DWORD>(BarKind::Animation)) {
            const auto frames = key.GetIds("Frames");
            index = AddAniBar(frames.data(), static_cast<int>(frames.size()), name);
        } else if (kind == static_cast<DWORD>(BarKind::Combo)) {
            index =
                AddComboBar(key.GetText("Label"), name, static_cast<int>(key.GetInt("Width").value_or(18)));
        }
        if (CBarBase* bar = GetToolBar(index)) {
            bar->m_nRow = static_cast<int>(key.GetInt("Row").value_or(0));
            const DWORD side = key.GetInt("Side").value_or(CBRS_ALIGN_TOP);
            bar->m_dwAlign = side == CBRS_ALIGN_BOTTOM ? CBRS_ALIGN_BOTTOM : CBRS_ALIGN_TOP;
            bar->m_bVisible = key.GetInt("Visible").value_or(1) != 0;
            ::ShowWindow(bar->m_hWnd, bar->m_bVisible ? SW_SHOWNA : SW_HIDE);
        }
    }
    if (m_bars.empty()) return false;
    MoveBars();
    return true;
}

void CToolBarArray::Destroy() {
    m_nextBackAdded.clear();
    for (auto& bar : m_bars) {
        if (m_pFrame) m_pFrame->RemoveControlBar(bar.get());
        if (bar->m_hWnd) bar->DestroyWindow();
    }
    m_bars.clear();
}

bool CToolBarArray::GetToolTipText(UINT id, std::string& text) const {
    if (!m_bToolTips) return false;
    for (const auto& bar : m_bars) {
        if (bar->Kind() != BarKind::Buttons) continue;
        const auto& buttons = static_cast<const ZRToolBar&>(*bar).Buttons();
        if (std::find(buttons.begin(), buttons.end(), id) == buttons.end()) continue;
        text = LoadProgramString(id);
        const auto newline = text.find('\n');
        if (newline == std::string::npos) return false;
        text.erase(0, newline + 1);
        return !text.empty();
    }
    return false;
}

void CToolBarArray::ShowBar(int index, bool show) {
    CBarBase* bar = GetToolBar(index);
    if (!bar) return;
    bar->m_bVisible = show;
    ::ShowWindow(bar->m_hWnd, show ? SW_SHOWNA : SW_HIDE);
    MoveBars();
}

void CToolBarArray::SetShowToolTips(bool on) {
    m_bToolTips = on;
}

HPROPSHEETPAGE CToolBarArray::CreateOptionsPage() {
    const short rows = static_cast<short>(m_bars.size());
    DialogTemplateBuilder builder(DS_CONTROL | WS_CHILD | WS_CAPTION, 0, 0, 252, 186, "Toolbars");
    builder.AddControl("BUTTON", "Show these bars", 0xFFFF, BS_GROUPBOX, 7, 7, 238,
                       static_cast<short>(20 + rows * 14));
    for (short i = 0; i < rows; ++i) {
        std::string label = m_bars[static_cast<size_t>(i)]->m_strName;
        if (label.empty()) label = "Bar " + std::to_string(i + 1);
        builder.AddControl("BUTTON", label, static_cast<WORD>(kOptionsFirstBarId + i),
                           BS_AUTOCHECKBOX | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 16,
                           static_cast<short>(20 + i * 14), 220, 10);
    }
    builder.AddControl("BUTTON", "Show &tool tips", kOptionsToolTipsId,
                       BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 16, static_cast<short>(34 + rows * 14), 220,
                       10);
    const DLGTEMPLATE* dialog = builder.Get();
    const auto* bytes = reinterpret_cast<const BYTE*>(dialog);
    // The page keeps a copy of the template for as long as the array lives.
    m_pageTemplate.assign(bytes, bytes + builder.Size());
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT;
    page.hInstance = ::GetModuleHandleA(nullptr);
    page.pResource = reinterpret_cast<const DLGTEMPLATE*>(m_pageTemplate.data());
    page.pfnDlgProc = OptionsPageProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return ::CreatePropertySheetPageA(&page);
}

INT_PTR CALLBACK CToolBarArray::OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* array =
            reinterpret_cast<CToolBarArray*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
        ::SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(array));
        for (int i = 0; i < array->Count(); ++i) {
            ::CheckDlgButton(page, kOptionsFirstBarId + i,
                             array->GetToolBar(i)->m_bVisible ? BST_CHECKED : BST_UNCHECKED);
        }
        ::CheckDlgButton(page, kOptionsToolTipsId, array->m_bToolTips ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    auto* array = reinterpret_cast<CToolBarArray*>(::GetWindowLongPtrA(page, DWLP_USER));
    if (!array) return FALSE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        ::SendMessageA(::GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    }
    if (message == WM_NOTIFY &&
        reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        for (int i = 0; i < array->Count(); ++i) {
            array->ShowBar(i, ::IsDlgButtonChecked(page, kOptionsFirstBarId + i) == BST_CHECKED);
        }
        array->SetShowToolTips(::IsDlgButtonChecked(page, kOptionsToolTipsId) == BST_CHECKED);
        array->Save();
        ::SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}
