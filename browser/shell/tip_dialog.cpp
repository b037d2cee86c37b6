/*
 * Shows short texts one at a time in a modal box and remembers, between runs, the position reached
 * and whether the box is wanted at start-up. A constructor collects the tips, then calls Bind,
 * which restores the position, makes the drawing objects and connects the handlers. OnInitDialog
 * steps one tip ahead, and the two buttons move m_nIndex round the list and refresh the text
 * through ShowTip. OnOK writes both settings back.
 */
#include "tip_dialog.h"

#include "forthcoming.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {
enum TipControl : int {
    kHeading = 106,
    kTipText = 107,
    kNextTip = 108,
    kPreviousTip = 109,
    kShowAtStart = 110,
    kTitle = 111,
    kPanel = 112,
    kIconPlace = 1002,
    kSeparatorPlace = 1004,
};
constexpr char kSettings[] = "Settings";
constexpr char kTipCount[] = "TipCount";
constexpr char kTipOfTheDay[] = "TipOfTheDay";
constexpr int kHeadingPoints = 18, kTextPoints = 8;
constexpr BYTE kPitchAndFamily = 6;
constexpr int kPanelEdgeStyle = 2;

HFONT MakeFont(const char* face, int points) {
    return ::CreateFontA(PointSizeToHeight(points), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, kPitchAndFamily, face);
}

CRegistryKey General() {
    return CRegistryKey(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
}
}  // namespace

// With 10 tips a stored 12 or -1 gives 0. An empty list gives 0 as well, so test for tips before
// using the result as a subscript, as ShowTip does.
int ClampTipIndex(int index, int count) {
    return index >= 0 && index < count ? index : 0;
}

// The index is clamped before the step: with 5 tips, 2 gives 3, 4 goes round to 0, and a stale 9
// counts as 0 and gives 1.
int NextTipIndex(int index, int count) {
    if (count <= 0) return 0;
    return ClampTipIndex(index, count) + 1 >= count ? 0 : ClampTipIndex(index, count) + 1;
}

int PreviousTipIndex(int index, int count) {
    // Without this test an empty list would give -1 from count - 1. With 5 tips, 0 goes back to 4.
    if (count <= 0) return 0;
    const int current = ClampTipIndex(index, count);
    return current == 0 ? count - 1 : current - 1;
}

// The answer is no only when a stored DWORD holds 0; a missing value, or one of another type or
// size, counts as on.
bool IsTipOfTheDayOn() {
    CRegistryKey general = General();
    if (!general.ValueExists(kTipOfTheDay)) return true;
    DWORD type = 0, size = 0;
    auto data = general.QueryValue(kTipOfTheDay, &type, &size);
    if (!data || type != REG_DWORD || size != sizeof(DWORD)) return true;
    return general.GetInt(kTipOfTheDay) != 0;
}

void SetTipOfTheDay(bool on) {
    General().SetInt(kTipOfTheDay, on ? 1 : 0);
}

CTipDialog::CTipDialog(int firstId, CWnd* parent) : CDialog(IDD_TIP, parent, ResInst) {
    for (int id = firstId;; ++id) {
        // The strings come from the program, the dialog template from ResInst. A gap in the
        // numbers ends the list, so tips after it are not reached.
        std::string tip = LoadAppString(static_cast<UINT>(id));
        if (tip.empty()) break;
        m_tips.push_back(std::move(tip));
    }
    Bind();
}

CTipDialog::CTipDialog(const UINT* ids, CWnd* parent) : CDialog(IDD_TIP, parent, ResInst) {
    for (; ids && *ids; ++ids) {
        std::string tip = LoadAppString(*ids);
        if (tip.empty()) break;
        m_tips.push_back(std::move(tip));
    }
    Bind();
}

CTipDialog::CTipDialog(const char* const* texts, CWnd* parent) : CDialog(IDD_TIP, parent, ResInst) {
    for (; texts && *texts; ++texts) m_tips.emplace_back(*texts);
    Bind();
}

void CTipDialog::Bind() {
    if (CWinApp* app = GetApp()) m_nIndex = app->GetProfileInt(kSettings, kTipCount, 0);
    // The tips must be loaded by now: against an empty list any stored number would become 0.
    m_nIndex = ClampTipIndex(m_nIndex, Count());
    m_headingFont.Reset(MakeFont("MS Serif", kHeadingPoints));
    m_textFont.Reset(MakeFont("MS Sans Serif", kTextPoints));
    m_panelBrush.Reset(::CreateSolidBrush(::GetSysColor(COLOR_INFOBK)));
    // An icon from LoadIconA is shared and is not to be destroyed, so a plain handle is enough.
    m_hIcon = ::LoadIconA(ResInst, MAKEINTRESOURCEA(IDI_TIP));
    m_commands.On(kNextTip, this, &CTipDialog::OnNextTip);
    m_commands.On(kPreviousTip, this, &CTipDialog::OnPreviousTip);
    m_messages.On(WM_PAINT, this, &CTipDialog::OnPaint);
    m_messages.On(WM_CLOSE, this, &CTipDialog::OnClose);
    m_messages.On(WM_CTLCOLORSTATIC, this, &CTipDialog::OnCtlColorStatic);
}

INT_PTR CTipDialog::ShowModal() {
    if (m_tips.empty()) return IDCANCEL;
    return DoModal();
}

bool CTipDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string title = GetDocTemplateString(0);
    ::SetDlgItemTextA(m_hWnd, kTitle, FormatResMessage(ResInst, IDS_TIP_TITLE, title.c_str()).c_str());
    CenterWindow();
    ::SendMessageA(GetDlgItem(kHeading), WM_SETFONT, reinterpret_cast<WPARAM>(m_textFont.Get()), FALSE);
    ::SendMessageA(GetDlgItem(kTitle), WM_SETFONT, reinterpret_cast<WPARAM>(m_headingFont.Get()), FALSE);
    ::CheckDlgButton(m_hWnd, kShowAtStart, IsTipOfTheDayOn() ? BST_CHECKED : BST_UNCHECKED);
    // The panel only marks where the tinted area is painted; shown, it would paint over it.
    ::ShowWindow(GetDlgItem(kPanel), SW_HIDE);
    // The first tip shown is the one after the stored number.
    OnNextTip();
    return true;
}

void CTipDialog::ShowTip() {
    if (m_tips.empty()) return;
    HWND text = GetDlgItem(kTipText);
    ::SetWindowTextA(text, m_tips[static_cast<size_t>(ClampTipIndex(m_nIndex, Count()))].c_str());
    ::RedrawWindow(text, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    RECT panel = ControlRect(kPanel);
    ::InvalidateRect(m_hWnd, &panel, TRUE);
}

void CTipDialog::OnNextTip() {
    m_nIndex = NextTipIndex(m_nIndex, Count());
    ShowTip();
}

void CTipDialog::OnPreviousTip() {
    m_nIndex = PreviousTipIndex(m_nIndex, Count());
    ShowTip();
}

// GetWindowRect answers in screen coordinates, so the two corners are mapped into client
// coordinates for painting. This works for a hidden control too, which kPanel relies on.
RECT CTipDialog::ControlRect(int id) const {
    RECT rect{};
    ::GetWindowRect(GetDlgItem(id), &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LRESULT CTipDialog::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    const RECT panel = ControlRect(kPanel);
    ::FillRect(dc, &panel, m_panelBrush);
    Draw3dEdge(dc, panel, kPanelEdgeStyle);
    const RECT icon = ControlRect(kIconPlace);
    if (m_hIcon) ::DrawIcon(dc, icon.left, icon.top, m_hIcon);
    const RECT line = ControlRect(kSeparatorPlace);
    DrawEtchedLine(dc, line.left, line.top, line.right);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CTipDialog::OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    // The heading and the tip text get the brush that OnPaint fills the panel with, so they blend
    // in. The system does not take over the returned brush; m_panelBrush has to keep it alive
    // while the window exists.
    if (id != kHeading && id != kTipText) return Default();
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
    return reinterpret_cast<LRESULT>(m_panelBrush.Get());
}

LRESULT CTipDialog::OnClose(WPARAM, LPARAM) {
    // The close box saves like OK.
    OnOK();
    return 0;
}

void CTipDialog::OnOK() {
    // The number kept is that of the tip on screen, so leaving on index 3 makes the next run open
    // on index 4, if there is one.
    SetTipOfTheDay(::IsDlgButtonChecked(m_hWnd, kShowAtStart) == BST_CHECKED);
    if (CWinApp* app = GetApp()) app->WriteProfileInt(kSettings, kTipCount, m_nIndex);
    EndDialog(IDOK);
}

// The application's start-up and its Tip of the Day command.
bool IsTipOfTheDayEnabled() {
    return IsTipOfTheDayOn();
}

void RunTipDialog(int firstId, const UINT* ids, const char* const* texts) {
    // The first source given wins: a non-zero firstId, then ids, then texts.
    if (firstId) {
        CTipDialog(firstId).ShowModal();
    } else if (ids) {
        CTipDialog(ids).ShowModal();
    } else if (texts) {
        CTipDialog(texts).ShowModal();
    }
}
