// The page's form controls: their windows, the tags that make them, the clicks that send, reset
// and group them, and what the form memory keeps of them.
#include "html_form_controls.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "html_renderer.h"
#include "html_tokenizer.h"
#include "net/transfer.h"
#include "shell/resource_ids.h"
#include "shell/utilities.h"
#include "shell/web_doc.h"
#include "shell/web_view.h"

namespace {

using web::render::FormKind;
using web::render::FormMemory;
using web::render::FormPair;
using web::render::HtmlControlBox;
using web::render::HtmlTag;
using web::render::TagId;

constexpr int kControlGap = 4;
constexpr int kBoxSide = 13;
constexpr int kInitialSide = 5;
// Caps the visible width only, counted in widths of "M"; how much can be typed is set by the limit
// in CFormTextField.
constexpr int kMaxFieldChars = 40;
constexpr int kFieldExtraChars = 3;
constexpr int kDefaultTextSize = 120;
constexpr int kIndexSize = 20, kIndexMaxLength = 1024;
constexpr int kDefaultCols = 60, kDefaultRows = 1;
constexpr int kButtonExtraWidth = 40, kButtonExtraHeight = 8;
constexpr int kOptionExtraWidth = 30, kOptionExtraRows = 3, kMaxOptionRows = 10;
constexpr std::size_t kOptionTextCapacity = 1024;
constexpr int kFarAway = 30000;  // child positions are 16-bit: farther controls stay hidden
constexpr char kSettingsSection[] = "Settings";
constexpr char kWarnInsecure[] = "Warn Insecure Sends";

// Changes only the ASCII letters, so the result does not depend on the locale and bytes above 127
// pass through untouched.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An absent attribute and an empty one both come back as an empty string. Where the difference
// matters, as for an OPTION's VALUE, FirstValue is used instead.
std::string Attribute(const HtmlTag& tag, const char* name) {
    const std::string* value = tag.Value(name);
    return value ? *value : std::string();
}

// The fallback is for an absent attribute only. A value that is no number reads as 0, "-5" is
// raised to 0 and "99999" is cut to 32767, which keeps the later products with character sizes
// within an int.
int Number(const HtmlTag& tag, const char* name, int fallback) {
    const std::string* value = tag.Value(name);
    if (!value) return fallback;
    const long number = std::strtol(value->c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(number, 0, 0x7FFF));
}

// The first VALUE given, even an empty one.
std::optional<std::string> FirstValue(const HtmlTag& tag) {
    for (const auto& attribute : tag.attributes)
        if (attribute.name == "VALUE") return attribute.value;
    return std::nullopt;
}

SIZE TextSize(HFONT font, const std::string& text) {
    WindowDC screen;
    SelectScope select(screen, font);
    SIZE size{};
    ::GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

SIZE LetterM(HFONT font) {
    return TextSize(font, "M");
}

HFONT ControlFont() {
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// The child id carries the slot: slot 5 becomes 23005, and OnControlCommand and OnIndexSubmit
// subtract the same base to find the element again. Both directions must use kFirstControlId.
HMENU ControlId(int slot) {
    return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(web::render::kFirstControlId + slot));
}

std::string WindowString(HWND window) {
    if (!window) return {};
    const int length = ::GetWindowTextLengthA(window);
    // GetWindowTextA counts the terminating null in the size it is given, hence the extra byte.
    // The reported length may exceed what is really copied, so the string is cut afterwards to the
    // count returned.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// A URL part as text; the record gives an absent part as a null pointer.
std::string PartText(const char* part) {
    return part ? std::string(part) : std::string();
}

// The comparison ignores case. A URL without a scheme compares as empty text and so counts as
// insecure, which makes Send ask.
bool IsSecureScheme(const CUrl& url) {
    return ::lstrcmpiA(PartText(url.GetScheme()).c_str(), "https") == 0;
}

// Null when there is no active frame, and also when the active document is of another class;
// callers give up the navigation in both cases.
CWebDoc* ActiveDocument() {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
}

}  // namespace

CFormStateStore g_formStateStore;

// An element whose Remembered returns nothing leaves no entry, so a later Lookup for its slot
// finds null and the page's own markup decides.
void CFormStateStore::Save(const std::string& pageUrl, const CFormElement& control) {
    auto value = control.Remembered();
    if (!value) return;
    m_memory.Save(pageUrl, control.GetSlot(), control.MemoryKey(), std::move(*value));
}

// The result points into the memory, so it must be used before the store is saved to or cleared.
// The Make functions copy what they need at once.
const FormMemory::Value* CFormStateStore::Lookup(const std::string& pageUrl, int slot,
                                                 const FormMemory::Key& key) const {
    return m_memory.Lookup(pageUrl, slot, key);
}

// ---- windows of the controls

CEnterEdit::CEnterEdit() {
    m_messages.On(WM_CHAR, this, &CEnterEdit::OnChar);
}

LRESULT CEnterEdit::OnChar(WPARAM key, LPARAM) {
    if (key == VK_RETURN) {
        // The notice is posted, not sent, so this handler finishes before the parent reacts. A
        // reaction that replaces the page would otherwise destroy the edit window while it is
        // still handling the key. Text areas use this class too, and OnIndexSubmit turns away
        // every field that is not a search index.
        const WORD id = static_cast<WORD>(::GetDlgCtrlID(m_hWnd));
        ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(id, kEnterCode),
                       reinterpret_cast<LPARAM>(m_hWnd));
    }
    return Default();
}

bool CPageColorButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN) return false;
    // The brush is kept between paints and made again only when the page colour has changed since.
    // It must outlive this call, because the system paints with the returned handle afterwards and
    // does not delete it.
    if (!m_brush || m_brushColor != m_pageColor) {
        m_brush.Reset(::CreateSolidBrush(m_pageColor));
        m_brushColor = m_pageColor;
    }
    ::SetBkColor(reinterpret_cast<HDC>(wParam), m_pageColor);
    *result = reinterpret_cast<LRESULT>(m_brush.Get());
    return true;
}

// ---- elements

CFormElement::CFormElement(int form, int slot, FormKind kind, std::string name, std::string value)
    : m_nForm(form), m_nSlot(slot), m_kind(kind), m_strName(std::move(name)), m_strValue(std::move(value)) {}

// Coordinates are those of the page; the scroll offset turns y into a position in the view. With y
// 50000 and scrollTop 10000 the top is 40000, past the limit, so the window is hidden.
// PlaceControl repeats the same range test before showing it, and the two must agree.
void CFormElement::Move(int x, int y, int scrollTop) {
    HWND window = GetWindow();
    if (!window) return;
    const int top = y - scrollTop;
    if (top < -kFarAway || top > kFarAway) {
        ::ShowWindow(window, SW_HIDE);
        return;
    }
    ::SetWindowPos(window, nullptr, x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The reverse of Move: the window's screen rectangle is mapped to its parent and the scroll offset
// is added back, giving page coordinates. Callers after the size alone pass 0. An element without
// a window gives an empty rectangle.
RECT CFormElement::GetRect(int scrollTop) const {
    RECT rect{};
    HWND window = GetWindow();
    if (!window) return rect;
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    ::OffsetRect(&rect, 0, scrollTop);
    return rect;
}

// Disabling goes with hiding so that the keyboard cannot reach a control that is out of view.
// SW_SHOWNA shows the window without activating it, so placing controls during a layout does not
// take the activation away.
void CFormElement::Show(bool on) {
    HWND window = GetWindow();
    if (!window) return;
    ::ShowWindow(window, on ? SW_SHOWNA : SW_HIDE);
    ::EnableWindow(window, on ? TRUE : FALSE);
}

// Room taken on the line, which includes the gap after the control: a box 13 wide advances by 17.
// Text fields override this and leave no gap.
int CFormElement::Advance() const {
    const RECT rect = GetRect(0);
    return rect.right - rect.left + kControlGap;
}

// Elements without a window, such as hidden fields and image buttons, take no space. The same
// answer covers a control whose window could not be created.
std::optional<HtmlControlBox> CFormElement::Box() const {
    if (!GetWindow()) return std::nullopt;
    const RECT rect = GetRect(0);
    return HtmlControlBox{rect.right - rect.left, rect.bottom - rect.top, Advance()};
}

// The base is initialised first and takes a copy of the initial text; only then is the string
// moved into m_strInitial. Moving it in the base call would leave Reset with nothing to put back.
CFormTextField::CFormTextField(int form, int slot, std::string name, std::string initial,
                               const Options& options, HWND view, HFONT font)
    : CFormElement(form, slot, FormKind::Text, std::move(name), initial),
      m_strInitial(std::move(initial)),
      m_options(options) {
    const SIZE m = LetterM(font);
    DWORD style = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
    int width = 0, height = 0;
    if (options.textArea) {
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
        // With COLS 20 the field is 23 "M" widths wide; with the default 60 the cap makes it 40.
        // The height has no such cap and follows ROWS directly.
        width = std::min(options.cols + kFieldExtraChars, kMaxFieldChars) * m.cx;
        height = options.rows * m.cy + 4;
    } else {
        if (options.password) style |= ES_PASSWORD;
        width = std::min(options.size + kFieldExtraChars, kMaxFieldChars) * m.cx;
        height = m.cy + 4;
    }
    // The window starts at a token size and gets its real one once the font is set. It is handed
    // to m_pWnd only if creation succeeded, so a failure leaves a windowless element, which the
    // other methods check for.
    auto edit = std::make_unique<CEnterEdit>();
    if (edit->CreateEx(WS_EX_CLIENTEDGE, "EDIT", "", style, 0, 0, kInitialSide, kInitialSide, view,
                       ControlId(slot))) {
        ::SendMessageA(edit->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (options.password) ::SendMessageA(edit->m_hWnd, EM_SETPASSWORDCHAR, '*', 0);
        // A limit of 0 asks the edit control for its largest capacity, used for text areas. Other
        // fields take MAXLENGTH, or the visible size without one: SIZE 20 alone allows 20 typed
        // characters. The limit holds for typing, not for text set by the program, so a longer
        // initial value stays whole.
        const int limit = options.textArea ? 0 : (options.maxLength > 0 ? options.maxLength : options.size);
        ::SendMessageA(edit->m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
        ::SetWindowPos(edit->m_hWnd, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowTextA(edit->m_hWnd, m_strInitial.c_str());
        m_pWnd = std::move(edit);
    }
}

void CFormTextField::Reset() {
    if (HWND window = GetWindow()) ::SetWindowTextA(window, m_strInitial.c_str());
}

// While a window exists its current text is the value, so a submission and the form memory see
// what the user typed. The stored value serves only a field without a window.
std::string CFormTextField::GetValue() const {
    return GetWindow() ? WindowString(GetWindow()) : m_strValue;
}

int CFormTextField::Advance() const {
    const RECT rect = GetRect(0);
    return rect.right - rect.left;
}

// An emptied field is remembered as empty text, so on return it stays empty instead of taking the
// page's VALUE again.
std::optional<FormMemory::Value> CFormTextField::Remembered() const {
    if (!GetWindow()) return std::nullopt;
    return FormMemory::Value{GetValue(), false, {}};
}

// The caption doubles as the element's value, which is what SubmitForm sends for a named button
// that was pressed.
CFormButton::CFormButton(int form, int slot, std::string name, bool reset, std::string caption, HWND view,
                         HFONT font)
    : CFormElement(form, slot, FormKind::Button, std::move(name), caption), m_bReset(reset) {
    auto button = std::make_unique<CWnd>();
    if (button->CreateEx(0, "BUTTON", caption.c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                         kInitialSide, kInitialSide, view, ControlId(slot))) {
        ::SendMessageA(button->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const SIZE size = TextSize(font, caption);
        ::SetWindowPos(button->m_hWnd, nullptr, 0, 0, size.cx + kButtonExtraWidth,
                       size.cy + kButtonExtraHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pWnd = std::move(button);
    }
}

CFormCheckBox::CFormCheckBox(int form, int slot, FormKind kind, std::string name, bool checked,
                             std::string value, HWND view, const COLORREF& pageColor)
    : CFormElement(form, slot, kind, std::move(name), std::move(value)), m_bInitial(checked) {
    // Both kinds stand on the page without a box of the dialog colour around them.
    std::unique_ptr<CWnd> button = std::make_unique<CPageColorButton>(pageColor);
    // A check box flips itself when clicked, so no code here reacts to its command. A radio button
    // is the non-automatic kind: a click changes nothing until CheckRadio sets the whole group,
    // which is grouped by form and name and not by window order.
    const DWORD style = WS_CHILD | WS_TABSTOP | (kind == FormKind::Radio ? BS_RADIOBUTTON : BS_AUTOCHECKBOX);
    if (button->CreateEx(0, "BUTTON", "", style, 0, 0, kBoxSide, kBoxSide, view, ControlId(slot))) {
        ::SendMessageA(button->m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        m_pWnd = std::move(button);
    }
}

void CFormCheckBox::Reset() {
    SetChecked(m_bInitial);
}

bool CFormCheckBox::IsChecked() const {
    return GetWindow() && ::SendMessageA(GetWindow(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// With initialToo the new state also becomes the one Reset returns to. MakeInput uses this when a
// later button of the group takes the check over from an earlier one.
void CFormCheckBox::SetChecked(bool on, bool initialToo) {
    if (HWND window = GetWindow()) ::SendMessageA(window, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    if (initialToo) m_bInitial = on;
}

std::optional<FormMemory::Value> CFormCheckBox::Remembered() const {
    if (!GetWindow()) return std::nullopt;
    // A cleared box is remembered too, so that one the page marks CHECKED comes back cleared.
    const bool checked = IsChecked();
    return FormMemory::Value{checked ? m_strValue : std::string(), checked, {}};
}

// A list with neither SIZE nor MULTIPLE is a drop-down, and so is SIZE 1; SIZE 1 with MULTIPLE is
// a list box. Beyond that choice SIZE has no effect, as AddOption sets the height from the number
// of options.
CFormSelect::CFormSelect(int form, int slot, std::string name, int size, bool multiple, HWND view, HFONT font)
    : CFormElement(form, slot, FormKind::Select, std::move(name), std::string()),
      m_bDropDown(size <= 1 && !multiple),
      m_bMultiple(multiple),
      m_hFont(font) {
    auto list = std::make_unique<CWnd>();
    bool made = false;
    if (m_bDropDown) {
        made = list->CreateEx(0, "COMBOBOX", "",
                              WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DISABLENOSCROLL | CBS_DROPDOWNLIST, 0,
                              0, kInitialSide, kInitialSide, view, ControlId(slot));
    } else {
        // LBS_NOINTEGRALHEIGHT makes the list box keep exactly the height it is given instead of
        // rounding it down to whole rows.
        DWORD style = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
        if (multiple) style |= LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
        made = list->CreateEx(WS_EX_CLIENTEDGE, "LISTBOX", "", style, 0, 0, kInitialSide, kInitialSide, view,
                              ControlId(slot));
    }
    if (made) {
        ::SendMessageA(list->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        m_pWnd = std::move(list);
    }
    m_nWidth = m_nHeight = kInitialSide;
}

// The option is recorded before the window is looked at. Neither window style sorts, so entry i of
// the window is m_options[i]; selection and submission depend on this, and a sorting style would
// break both.
void CFormSelect::AddOption(const std::string& text, std::optional<std::string> value, bool selected) {
    m_options.push_back({text, std::move(value), selected});
    HWND window = GetWindow();
    if (!window) return;
    const SIZE m = LetterM(m_hFont);
    // The width only grows, so it ends up fitting the widest option.
    const int width = std::max(m_nWidth, static_cast<int>(TextSize(m_hFont, text).cx) + kOptionExtraWidth);
    // One option gives 3 rows, two give 4, and from the eighth on the height stays at 10. For a
    // drop-down this height includes the opened list, which would have no room if only the closed
    // box were counted.
    const int rows = std::min(static_cast<int>(m_options.size()) - 1 + kOptionExtraRows, kMaxOptionRows);
    const int height = rows * m.cy;
    if (width != m_nWidth || height != m_nHeight) {
        m_nWidth = width;
        m_nHeight = height;
        ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SendMessageA(window, m_bDropDown ? CB_ADDSTRING : LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(text.c_str()));
}

void CFormSelect::Reset() {
    HWND window = GetWindow();
    if (!window) return;
    if (m_bDropDown) {
        ::SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // If several options are marked SELECTED the last one wins, and if none is, the first
        // option is chosen, since a closed drop-down should show something.
        int chosen = -1;
        for (std::size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].selected) chosen = static_cast<int>(i);
        ::SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(chosen < 0 ? 0 : chosen), 0);
        return;
    }
    if (m_bMultiple) {
        ::SendMessageA(window, LB_SETSEL, FALSE, -1);
        for (std::size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].selected) ::SendMessageA(window, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        return;
    }
    ::SendMessageA(window, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // Each call replaces the selection before it, so the last marked option stays. Unlike the
    // drop-down, a list box without a marked option is left with nothing selected.
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i].selected) ::SendMessageA(window, LB_SETCURSEL, i, 0);
}

// An empty list changes nothing, so a caller that wants the page's own choice must call Reset, as
// CloseSelect does. Lists that hold one choice take the first index only.
void CFormSelect::SetSelection(const std::vector<int>& indices) {
    HWND window = GetWindow();
    if (!window || indices.empty()) return;
    if (m_bDropDown) {
        ::SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(indices.front()), 0);
    } else if (m_bMultiple) {
        ::SendMessageA(window, LB_SETSEL, FALSE, -1);
        for (int index : indices) ::SendMessageA(window, LB_SETSEL, TRUE, index);
    } else {
        ::SendMessageA(window, LB_SETCURSEL, static_cast<WPARAM>(indices.front()), 0);
    }
}

// Drop-downs and single lists report a negative number when nothing is chosen, which becomes an
// empty result.
std::vector<int> CFormSelect::SelectedIndices() const {
    std::vector<int> indices;
    HWND window = GetWindow();
    if (!window) return indices;
    if (m_bDropDown || !m_bMultiple) {
        const LRESULT index = ::SendMessageA(window, m_bDropDown ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
        if (index >= 0) indices.push_back(static_cast<int>(index));
        return indices;
    }
    const LRESULT count = ::SendMessageA(window, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) return indices;
    indices.resize(static_cast<std::size_t>(count));
    const LRESULT got = ::SendMessageA(window, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                       reinterpret_cast<LPARAM>(indices.data()));
    // The list box answers with the count it filled in, or a negative number on an error, which
    // leaves the result empty. Sorting then puts the indices into list order, the order in which
    // values are sent.
    indices.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
    std::sort(indices.begin(), indices.end());
    return indices;
}

std::vector<std::string> CFormSelect::SelectedValues() const {
    std::vector<std::string> values;
    for (int index : SelectedIndices()) {
        if (index < 0 || static_cast<std::size_t>(index) >= m_options.size()) continue;
        const Option& option = m_options[static_cast<std::size_t>(index)];
        // An option without a VALUE sends its visible text, while an empty VALUE is sent as an
        // empty string. That is why the option keeps an optional and not a plain string.
        values.push_back(option.value ? *option.value : option.text);
    }
    return values;
}

// A list with nothing selected leaves no entry, so on return CloseSelect falls back to the options
// the page marks.
std::optional<FormMemory::Value> CFormSelect::Remembered() const {
    std::vector<int> indices = SelectedIndices();
    if (indices.empty()) return std::nullopt;
    return FormMemory::Value{std::string(), false, std::move(indices)};
}

CFormImageButton::CFormImageButton(int form, int slot, std::string name)
    : CFormElement(form, slot, FormKind::ImageButton, std::move(name), std::string()) {}

void CFormImageButton::SetClick(int x, int y) {
    m_bClicked = true;
    m_nX = x;
    m_nY = y;
}

// ---- the page's table of controls

namespace {

// Owns the elements of one page, indexed by slot. The layout opens, fills and places them, the
// view reports their commands by id, and SaveState passes their contents to the global store. A
// null entry below the table's size stands for a slot already met whose tag made no control. A
// submission can destroy this object, so code that runs after one must consult m_alive first.
class CPageFormControls final : public CHtmlFormControls {
public:
    explicit CPageFormControls(CHtmlRenderer& renderer)
        : CHtmlFormControls(renderer), m_alive(std::make_shared<bool>(true)) {}
    // Tells holders of a copy of the flag that the object is gone; the flag itself lives on as
    // long as a copy does.
    ~CPageFormControls() override { *m_alive = false; }

    std::optional<HtmlControlBox> OpenControl(int slot, int form, const HtmlTag& tag) override;
    void AddOption(int selectSlot, const HtmlTag& tag) override;
    void CloseSelect(int selectSlot) override;
    std::optional<HtmlControlBox> ControlBox(int slot) override;
    void PlaceControl(int slot, int x, int y) override;
    void HideAll() override;
    void OnControlCommand(UINT id) override;
    void OnIndexSubmit(UINT id) override;
    void OnImageButton(int slot, int dx, int dy) override;
    HWND GetFocusedControl() override;
    void SaveState() override;

private:
    // The one way from a slot to its element. Slots outside the table give null, just as empty
    // entries do, so ids from foreign windows need no test of their own.
    CFormElement* At(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < m_controls.size()
                   ? m_controls[static_cast<std::size_t>(slot)].get()
                   : nullptr;
    }
    void Put(int slot, std::unique_ptr<CFormElement> control);
    void TakePageColor();
    const FormMemory::Value* Remembered(int slot, FormKind kind, const std::string& name,
                                        bool password) const {
        return g_formStateStore.Lookup(m_renderer.PageUrl(), slot, {kind, name, password});
    }
    std::unique_ptr<CFormElement> MakeInput(int slot, int form, const HtmlTag& tag);
    std::unique_ptr<CFormElement> MakeTextArea(int slot, int form, const HtmlTag& tag);
    std::unique_ptr<CFormElement> MakeIndex(int slot);
    void SubmitForm(int form, int pressedSlot);
    void ResetForm(int form);
    void CheckRadio(const CFormCheckBox& clicked);
    // Marks the page, asks about an insecure send and navigates; `this` may be gone afterwards.
    void Send(std::unique_ptr<CUrl> url, bool post, const std::string& body);

    // The position is the slot, and walking the vector in order gives the order of the pairs in a
    // submission.
    std::vector<std::unique_ptr<CFormElement>> m_controls;
    std::shared_ptr<bool> m_alive;
    // Starts as a value that is no colour, so the first TakePageColor takes the real one over.
    // Check boxes and radio buttons are constructed with a reference to this member.
    COLORREF m_pageColor = CLR_INVALID;
};

// The table grows even for a null control, which records the slot as seen. Putting slot 4 into a
// table of two entries makes it five long, with slots 2 and 3 null.
void CPageFormControls::Put(int slot, std::unique_ptr<CFormElement> control) {
    if (slot < 0) return;
    if (m_controls.size() <= static_cast<std::size_t>(slot))
        m_controls.resize(static_cast<std::size_t>(slot) + 1);
    m_controls[static_cast<std::size_t>(slot)] = std::move(control);
}

void CPageFormControls::TakePageColor() {
    // The page's own BODY colour counts as soon as the layout has read it.
    const auto& colors = m_renderer.Layout().Colors();
    // The layout holds red in the high byte, whereas a COLORREF holds it in the low one, so the
    // parts are taken out and packed again: 0xFF8000 becomes RGB(255, 128, 0), which is 0x0080FF.
    const COLORREF color =
        colors.backgroundSet
            ? RGB((colors.background >> 16) & 0xFF, (colors.background >> 8) & 0xFF, colors.background & 0xFF)
            : m_renderer.PageBackground();
    if (color == m_pageColor) return;
    m_pageColor = color;
    // Only check boxes and radio buttons are drawn on the page colour, so only they need
    // repainting when it changes.
    for (const auto& control : m_controls) {
        if (control && control->GetWindow() &&
            (control->GetKind() == FormKind::Radio || control->GetKind() == FormKind::CheckBox))
            ::InvalidateRect(control->GetWindow(), nullptr, TRUE);
    }
}

// The colour is read before anything is made, so that a new check box or radio button already has
// the right background on its first paint.
std::optional<HtmlControlBox> CPageFormControls::OpenControl(int slot, int form, const HtmlTag& tag) {
    TakePageColor();
    if (static_cast<std::size_t>(slot) < m_controls.size()) {
        // A relayout meets the control again: it keeps what the user put in.
        CFormElement* control = At(slot);
        return control ? control->Box() : std::nullopt;
    }
    std::unique_ptr<CFormElement> control;
    switch (tag.id) {
        case TagId::Input: control = MakeInput(slot, form, tag); break;
        case TagId::TextArea: control = MakeTextArea(slot, form, tag); break;
        case TagId::IsIndex: control = MakeIndex(slot); break;
        case TagId::Select:
            control =
                std::make_unique<CFormSelect>(form, slot, Attribute(tag, "NAME"), Number(tag, "SIZE", 0),
                                              tag.Has("MULTIPLE"), m_renderer.ViewWindow(), ControlFont());
            break;
        default: break;
    }
    // The box is read before Put takes the pointer over; afterwards `control` is empty.
    std::optional<HtmlControlBox> box = control ? control->Box() : std::nullopt;
    Put(slot, std::move(control));
    return box;
}

std::unique_ptr<CFormElement> CPageFormControls::MakeInput(int slot, int form, const HtmlTag& tag) {
    const std::string type = Upper(Attribute(tag, "TYPE"));
    const std::string name = Attribute(tag, "NAME");
    std::string value = Attribute(tag, "VALUE");
    HWND view = m_renderer.ViewWindow();
    // Hidden fields are made from the tag alone and never look into the form memory, so the page's
    // current value is the one sent.
    if (type == "HIDDEN") return std::make_unique<CFormElement>(form, slot, FormKind::Hidden, name, value);
    if (type == "IMAGE") {
        // The layout shows the image; an image that cannot be fetched makes no button.
        const std::string* source = tag.Value("SRC");
        // The resolved record is thrown away; the call only finds out whether the address can be
        // used.
        if (!source || !m_renderer.ResolveUrlRecord(*source)) return nullptr;
        return std::make_unique<CFormImageButton>(form, slot, name);
    }
    if (type == "SUBMIT" || type == "RESET") {
        const bool reset = type == "RESET";
        // An empty VALUE counts like an absent one here, and the caption put in its place is also
        // what a named submit button sends.
        if (value.empty()) value = LoadAppString(reset ? IDS_RESET_CAPTION : IDS_SUBMIT_CAPTION);
        return std::make_unique<CFormButton>(form, slot, name, reset, value, view, ControlFont());
    }
    if (type == "CHECKBOX") {
        if (value.empty()) value = "ON";
        const auto* memory = Remembered(slot, FormKind::CheckBox, name, false);
        // Remembered state overrides the markup in both directions: a box the user cleared stays
        // cleared despite CHECKED, and a box the user ticked stays ticked without it.
        const bool checked = memory ? memory->checked : tag.Has("CHECKED");
        return std::make_unique<CFormCheckBox>(form, slot, FormKind::CheckBox, name, checked, value, view,
                                               m_pageColor);
    }
    if (type == "RADIO") {
        if (value.empty()) value = name;
        // Only controls already in the table are seen, those earlier on the page, so with three
        // unmarked buttons the first starts checked and the others do not.
        bool groupStarted = false;
        for (const auto& other : m_controls)
            if (other && other->GetForm() == form && other->GetName() == name) groupStarted = true;
        const auto* memory = Remembered(slot, FormKind::Radio, name, false);
        // The page's CHECKED counts; without it the first button of a group starts checked.
        const bool checked = memory ? memory->checked : (tag.Has("CHECKED") || !groupStarted);
        // If the second of three buttons has CHECKED, the first was made checked before that was
        // known and is cleared now. Its initial state is cleared as well, or Reset would later
        // check both. When the state comes from memory, the initial states of the others are left
        // alone.
        if (checked) {
            for (const auto& other : m_controls) {
                if (!other || other->GetKind() != FormKind::Radio || other->GetForm() != form ||
                    other->GetName() != name)
                    continue;
                static_cast<CFormCheckBox&>(*other).SetChecked(false, !memory);
            }
        }
        return std::make_unique<CFormCheckBox>(form, slot, FormKind::Radio, name, checked, value, view,
                                               m_pageColor);
    }
    // TEXT, PASSWORD and every other type.
    CFormTextField::Options options;
    options.password = type == "PASSWORD";
    options.size = Number(tag, "SIZE", 0);
    // An absent, zero or unreadable SIZE becomes 120. The visible width is capped anyway, but
    // without MAXLENGTH this number is also the typing limit.
    if (options.size == 0) options.size = kDefaultTextSize;
    options.maxLength = Number(tag, "MAXLENGTH", 0);
    // The password flag is part of the lookup, so text typed into a password field returns only to
    // a password field. What is found replaces VALUE and is therefore also what Reset restores.
    if (const auto* memory = Remembered(slot, FormKind::Text, name, options.password)) value = memory->text;
    return std::make_unique<CFormTextField>(form, slot, name, value, options, view, ControlFont());
}

std::unique_ptr<CFormElement> CPageFormControls::MakeTextArea(int slot, int form, const HtmlTag& tag) {
    CFormTextField::Options options;
    options.textArea = true;
    options.cols = Number(tag, "COLS", kDefaultCols);
    options.rows = Number(tag, "ROWS", kDefaultRows);
    // Zero rows or columns make no control at all, and negative numbers end here too because
    // Number raises them to 0.
    if (options.cols == 0 || options.rows == 0) return nullptr;
    const std::string name = Attribute(tag, "NAME");
    // Line breaks straight after the tag belong to the markup and not to the text: "\r\n\r\nHello"
    // starts the field with "Hello".
    std::string_view content = tag.text;
    while (!content.empty() && (content.front() == '\r' || content.front() == '\n')) content.remove_prefix(1);
    std::string text(content);
    if (const auto* memory = Remembered(slot, FormKind::Text, name, false)) text = memory->text;
    return std::make_unique<CFormTextField>(form, slot, name, text, options, m_renderer.ViewWindow(),
                                            ControlFont());
}

std::unique_ptr<CFormElement> CPageFormControls::MakeIndex(int slot) {
    CFormTextField::Options options;
    options.size = kIndexSize;
    options.maxLength = kIndexMaxLength;
    options.searchIndex = true;
    // The form number -1 keeps the field out of submissions, because SubmitForm refuses negative
    // forms. It is sent through OnIndexSubmit instead, which recognises it by the searchIndex
    // option.
    return std::make_unique<CFormTextField>(-1, slot, std::string(), std::string(), options,
                                            m_renderer.ViewWindow(), ControlFont());
}

void CPageFormControls::AddOption(int selectSlot, const HtmlTag& tag) {
    auto* select = dynamic_cast<CFormSelect*>(At(selectSlot));
    // A relayout passes the same OPTION tags again. Without the filled mark each pass would append
    // the whole list once more and shift the meaning of no index but double every entry.
    if (!select || select->IsFilled()) return;
    std::string_view raw = tag.text;
    while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\r' || raw.back() == '\n' || raw.back() == '\t'))
        raw.remove_suffix(1);
    std::string text = web::render::CopyDecoded(raw, kOptionTextCapacity);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The optional from FirstValue is handed on as it is, so that SelectedValues can still tell an
    // empty VALUE from none.
    select->AddOption(text, FirstValue(tag), tag.Has("SELECTED"));
}

void CPageFormControls::CloseSelect(int selectSlot) {
    auto* select = dynamic_cast<CFormSelect*>(At(selectSlot));
    if (!select || select->IsFilled()) return;
    // The selection waits until the list is complete, since an index can only be selected once its
    // entry exists. Marking the list filled also keeps a relayout from undoing the user's choice.
    select->MarkFilled();
    const auto* memory = Remembered(selectSlot, FormKind::Select, select->GetName(), false);
    if (memory && !memory->indices.empty())
        select->SetSelection(memory->indices);
    else
        select->Reset();
}

std::optional<HtmlControlBox> CPageFormControls::ControlBox(int slot) {
    CFormElement* control = At(slot);
    return control ? control->Box() : std::nullopt;
}

void CPageFormControls::PlaceControl(int slot, int x, int y) {
    TakePageColor();
    CFormElement* control = At(slot);
    if (!control || !control->GetWindow()) return;
    // Without a view the page counts as unscrolled.
    const int scrollTop = g_pWebView ? g_pWebView->GetScrollTop() : 0;
    control->Move(x, y, scrollTop);
    const int top = y - scrollTop;
    // Move has already hidden a control that lies too far off, and showing it here without the
    // test would bring it back at its old position.
    if (top >= -kFarAway && top <= kFarAway) control->Show(true);
}

// Controls stay hidden and disabled until PlaceControl is called for them again, so one the layout
// no longer places stays out of sight and keeps its contents.
void CPageFormControls::HideAll() {
    for (const auto& control : m_controls)
        if (control) control->Show(false);
}

void CPageFormControls::OnControlCommand(UINT id) {
    // Undoes ControlId. An id below the base gives a negative slot, which At answers with null.
    const int slot = static_cast<int>(id) - web::render::kFirstControlId;
    CFormElement* control = At(slot);
    if (!control) return;
    switch (control->GetKind()) {
        case FormKind::Button:
            if (static_cast<CFormButton*>(control)->IsReset())
                ResetForm(control->GetForm());
            else
                SubmitForm(control->GetForm(), slot);
            break;
        case FormKind::Radio: CheckRadio(static_cast<CFormCheckBox&>(*control)); break;
        default: break;
    }
}

void CPageFormControls::CheckRadio(const CFormCheckBox& clicked) {
    for (const auto& control : m_controls) {
        if (!control || control->GetKind() != FormKind::Radio || control->GetForm() != clicked.GetForm() ||
            control->GetName() != clicked.GetName())
            continue;
        // The whole group is set in one pass, the clicked button along with the rest, by comparing
        // values. Since the window does not check itself, this is also what turns the clicked
        // button on.
        static_cast<CFormCheckBox&>(*control).SetChecked(control->GetValue() == clicked.GetValue());
    }
}

// Works on the table rather than the windows, so each kind of element restores its own initial
// state.
void CPageFormControls::ResetForm(int form) {
    for (const auto& control : m_controls)
        if (control && control->GetForm() == form) control->Reset();
}

void CPageFormControls::OnIndexSubmit(UINT id) {
    const auto* field =
        dynamic_cast<CFormTextField*>(At(static_cast<int>(id) - web::render::kFirstControlId));
    if (!field || !field->IsSearchIndex()) return;
    const std::string page = m_renderer.PageUrl();
    // Built directly from the page's URL: for a page "a.htm#top" and the text "red fox" the result
    // is "a.htm?red+fox". There is no NAME= in front, as the field has no name.
    const std::string text =
        std::string(web::render::WithoutFragment(page)) + "?" + web::render::UrlEncode(field->GetValue());
    auto url = m_renderer.ResolveUrlRecord(text);
    if (!url) return;
    CWebDoc* doc = ActiveDocument();
    if (!doc) return;
    doc->SetPageModified(1);
    doc->Navigate(std::move(url), false, std::string(), false, true);
}

void CPageFormControls::OnImageButton(int slot, int dx, int dy) {
    auto* button = dynamic_cast<CFormImageButton*>(At(slot));
    if (!button) return;
    button->SetClick(dx, dy);
    const int form = button->GetForm();
    // Sending can replace the page and destroy this object along with the button. The local copy
    // of the pointer keeps the flag readable, whereas m_alive itself could no longer be touched.
    const std::shared_ptr<bool> alive = m_alive;
    SubmitForm(form, slot);
    // A cancelled or failed send must not leave the button marked for the next one.
    if (*alive) button->ClearClick();
}

void CPageFormControls::SubmitForm(int form, int pressedSlot) {
    const auto& forms = m_renderer.Layout().Forms();
    // A control outside any form, or one whose form the layout does not list, sends nothing.
    if (form < 0 || static_cast<std::size_t>(form) >= forms.size()) return;
    std::vector<FormPair> pairs;
    for (const auto& control : m_controls) {
        // Elements without a name are left out entirely, so an unnamed submit button sends its
        // form without adding a pair.
        if (!control || control->GetForm() != form || control->GetName().empty()) continue;
        const std::string& name = control->GetName();
        switch (control->GetKind()) {
            case FormKind::Hidden: pairs.push_back({name, control->GetValue()}); break;
            case FormKind::Button:
                // Of several submit buttons only the one pressed adds its caption, which lets the
                // receiver tell them apart.
                if (control->GetSlot() == pressedSlot && !static_cast<CFormButton&>(*control).IsReset())
                    pairs.push_back({name, control->GetValue()});
                break;
            case FormKind::Text: pairs.push_back({name, control->GetValue()}); break;
            case FormKind::CheckBox:
            case FormKind::Radio:
                if (static_cast<CFormCheckBox&>(*control).IsChecked())
                    pairs.push_back({name, control->GetValue()});
                break;
            case FormKind::Select:
                // Each chosen option makes a pair of its own: with the name "c" and "red" and
                // "blue" selected, the data is "c=red&c=blue". With nothing selected the name does
                // not appear.
                for (auto& value : static_cast<CFormSelect&>(*control).SelectedValues())
                    pairs.push_back({name, std::move(value)});
                break;
            case FormKind::ImageButton: {
                const auto& image = static_cast<CFormImageButton&>(*control);
                // An image button counts only if it was the one pressed and has a click position.
                // A click at 12, 34 on "map" sends "map.x=12&map.y=34".
                if (control->GetSlot() != pressedSlot || !image.Clicked()) break;
                pairs.push_back({name + ".x", std::to_string(image.ClickX())});
                pairs.push_back({name + ".y", std::to_string(image.ClickY())});
                break;
            }
        }
    }
    const std::string data = web::render::EncodeFormData(pairs);
    const auto& info = forms[static_cast<std::size_t>(form)];
    const std::string text = web::render::SubmissionUrl(info.action, m_renderer.PageUrl(), info.get, data);
    auto url = m_renderer.ResolveUrlRecord(text);
    if (!url) return;
    // A POST carries the data as its body and a GET has it in the URL already. The body is a
    // separate string, not a member, so it survives if sending destroys this object; nothing here
    // may use a member after the call.
    Send(std::move(url), !info.get, info.get ? std::string() : data);
}

void CPageFormControls::Send(std::unique_ptr<CUrl> url, bool post, const std::string& body) {
    CWinApp* app = GetApp();
    // The question comes for GET and POST alike, and also when the setting was never stored, since
    // its default is 1.
    if (!IsSecureScheme(*url) && app && app->GetProfileInt(kSettingsSection, kWarnInsecure, 1) != 0) {
        CWebDoc* before = ActiveDocument();
        const int answer =
            app->DoMessageBox(LoadAppString(IDS_INSECURE_SEND), MB_OKCANCEL | MB_ICONEXCLAMATION);
        // While the question was up, the page (and with it this object) may have been replaced.
        if (answer != IDOK || ActiveDocument() != before) return;
    }
    // The document is fetched anew because the question may have been skipped. From here on only
    // the parameters and this pointer are used, none of the object's members.
    CWebDoc* doc = ActiveDocument();
    if (!doc) return;
    doc->SetPageModified(1);
    // The reply is shown like any page; it is not saved to a file, and a form sent to the page it
    // came from is sent again rather than taken for a move within that page.
    doc->Navigate(std::move(url), post, body, false, true);
}

HWND CPageFormControls::GetFocusedControl() {
    HWND focus = ::GetFocus();
    for (const auto& control : m_controls) {
        // The final test on `focus` matters when no window has the focus: a text element without a
        // window would otherwise match the null handle.
        if (control && control->GetKind() == FormKind::Text && control->GetWindow() == focus && focus)
            return focus;
    }
    return nullptr;
}

void CPageFormControls::SaveState() {
    // A page without controls leaves the memory to the page before it.
    if (std::none_of(m_controls.begin(), m_controls.end(), [](const auto& c) { return c != nullptr; }))
        return;
    const std::string page = m_renderer.PageUrl();
    // Save overwrites slot by slot while the URL stays the same, so without clearing, a list that
    // now has no selection would keep the entry from an earlier save.
    g_formStateStore.Clear();
    for (const auto& control : m_controls)
        if (control) g_formStateStore.Save(page, *control);
}

}  // namespace

std::unique_ptr<CHtmlFormControls> CreateFormControls(CHtmlRenderer& renderer) {
    return std::make_unique<CPageFormControls>(renderer);
}
