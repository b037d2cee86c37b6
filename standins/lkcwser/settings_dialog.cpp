// The in-memory dialog template of the stand-in devices' settings dialog.
#include "settings_dialog.h"

#include <cstdlib>
#include <cstring>

namespace lkdev {

namespace {

// These measures are dialog units, which Windows scales with the dialog font, not pixels.
constexpr short kMargin = 7;
constexpr short kRowHeight = 18;
constexpr short kLabelWidth = 70;
constexpr short kEditWidth = 60;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// Builds a DLGTEMPLATE as a run of 16-bit words. The calls must follow the layout Windows expects:
// header, caption, font, then the items.
class TemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d) {
        // Low word first, the order of a DWORD in memory on Windows.
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const std::string& text) {
        // Each byte is widened to one UTF-16 unit, which is right for plain ASCII labels. The
        // unsigned type keeps high bytes from being sign-extended.
        for (unsigned char c : text) Word(c);
        Word(0);
    }
    void Align() {
        // Windows expects each item on a DWORD boundary: after 33 words one zero is added, after
        // 34 none.
        if (m_words.size() % 2) Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const std::string& text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // Says that the class follows as a predefined number and not as a string.
        Word(0xFFFF);
        Word(cls);
        Text(text);
        // No creation data follows the item.
        Word(0);
    }
    // Valid only until the next write, which may move the vector.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    std::vector<WORD> m_words;
};

struct DialogState {
    std::vector<DialogField>* fields;
};

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            // Only WM_INITDIALOG carries the pointer, so it is kept in the window for WM_COMMAND.
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            state = reinterpret_cast<DialogState*>(lparam);
            for (size_t i = 0; i < state->fields->size(); ++i) {
                const DialogField& f = (*state->fields)[i];
                const int id = kFirstFieldId + static_cast<int>(i);
                if (f.letter) {
                    const char text[2] = {static_cast<char>(f.value), '\0'};
                    SetDlgItemTextA(dialog, id, text);
                    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 1, 0);
                } else {
                    SetDlgItemInt(dialog, id, f.value, FALSE);
                }
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                // Values are collected first and copied back only when every field passes, so a
                // bad field or Cancel leaves the caller's fields as they were.
                std::vector<uint32_t> values;
                for (size_t i = 0; i < state->fields->size(); ++i) {
                    const DialogField& f = (*state->fields)[i];
                    BOOL ok = FALSE;
                    UINT v = 0;
                    if (f.letter) {
                        char text[4] = {};
                        // Exactly one character is required; an empty field gives 0 and is
                        // refused.
                        ok = GetDlgItemTextA(dialog, kFirstFieldId + static_cast<int>(i), text,
                                             sizeof text) == 1;
                        v = static_cast<unsigned char>(text[0]);
                    } else {
                        // ok turns false for an empty field or a number too large for a UINT, so
                        // such input is not taken for 0.
                        v = GetDlgItemInt(dialog, kFirstFieldId + static_cast<int>(i), &ok, FALSE);
                    }
                    // With the baud limits 50 to 921600, 49 beeps and 50 passes. The dialog stays
                    // open with the focus on the first bad field.
                    if (!ok || v < f.minimum || v > f.maximum) {
                        MessageBeep(MB_ICONEXCLAMATION);
                        SetFocus(GetDlgItem(dialog, kFirstFieldId + static_cast<int>(i)));
                        return TRUE;
                    }
                    values.push_back(v);
                }
                for (size_t i = 0; i < values.size(); ++i) (*state->fields)[i].value = values[i];
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

bool RunSettingsDialog(HWND owner, const std::string& caption, std::vector<DialogField>* fields) {
    const short rows = static_cast<short>(fields->size());
    // 3 * 7 + 70 + 60 = 151 units; six rows give a height of 3 * 7 + 6 * 18 + 14 = 143.
    const short width = kMargin * 3 + kLabelWidth + kEditWidth;
    const short height = kMargin * 3 + rows * kRowHeight + kButtonHeight;
    TemplateWriter t;
    // DS_SETFONT obliges the template to give a point size and a font name right after the
    // caption.
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    // A label and an edit field for each row plus two buttons, so 14 for six rows. It must match
    // the number of Item calls below.
    t.Word(static_cast<WORD>(rows * 2 + 2));
    t.Word(0);
    t.Word(0);
    t.Word(static_cast<WORD>(width));
    t.Word(static_cast<WORD>(height));
    t.Word(0);  // no menu
    t.Word(0);  // standard class
    t.Text(caption);
    t.Word(8);
    t.Text("MS Shell Dlg");
    for (short i = 0; i < rows; ++i) {
        const short y = static_cast<short>(kMargin + i * kRowHeight);
        // Labels share the id 0xFFFF because nothing addresses them.
        t.Item(SS_LEFT, kMargin, y + 2, kLabelWidth, 10, 0xFFFF, kStaticClass, (*fields)[i].label);
        // ES_NUMBER keeps other characters from being typed, but the limits are checked only on
        // OK.
        const DWORD kind = (*fields)[i].letter ? ES_LOWERCASE : ES_NUMBER;
        t.Item(kind | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin * 2 + kLabelWidth, y, kEditWidth, 12,
               static_cast<WORD>(kFirstFieldId + i), kEditClass, "");
    }
    const short buttons_y = static_cast<short>(kMargin * 2 + rows * kRowHeight);
    // OK starts at 151 - 14 - 100 = 37 and Cancel at 94, which leaves one margin between them.
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, width - kMargin * 2 - kButtonWidth * 2, buttons_y, kButtonWidth,
           kButtonHeight, IDOK, kButtonClass, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, width - kMargin - kButtonWidth, buttons_y, kButtonWidth, kButtonHeight,
           IDCANCEL, kButtonClass, "Cancel");
    // May live on the stack, since the dialog is modal and the call below returns only after it
    // has closed.
    DialogState state{fields};
    const INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, DialogProc,
                                              reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created gives -1 and so counts as cancelled.
    return r == IDOK;
}

}  // namespace lkdev
