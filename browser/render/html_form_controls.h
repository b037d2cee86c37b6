// The fill-in controls of a page: one element per INPUT, SELECT, TEXTAREA and ISINDEX tag,
// each owning its child window of the page view, and the form memory that gives a page shown
// again from the history the values its controls held.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form_data.h"
#include "framework/wnd.h"
#include "layout_host.h"

class CFormElement;

// The program's one form memory.
class CFormStateStore {
public:
    void Save(const std::string& pageUrl, const CFormElement& control);
    const web::render::FormMemory::Value* Lookup(const std::string& pageUrl, int slot,
                                                 const web::render::FormMemory::Key& key) const;
    void Clear() { m_memory.Clear(); }
    bool Empty() const { return m_memory.Empty(); }

private:
    web::render::FormMemory m_memory;
};
extern CFormStateStore g_formStateStore;

// A single-line or multi-line edit that tells the page view about Enter.
class CEnterEdit : public CWnd {
public:
    static constexpr WORD kEnterCode = 0xA000;
    CEnterEdit();

private:
    LRESULT OnChar(WPARAM, LPARAM);
};

// A radio button that paints its background in the page's colour.
class CPageColorButton : public CWnd {
public:
    explicit CPageColorButton(const COLORREF& pageColor) : m_pageColor(pageColor) {}
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    const COLORREF& m_pageColor;
    COLORREF m_brushColor = CLR_INVALID;
    CBrush m_brush;
};

// The base element, also the hidden field: no window.
class CFormElement {
public:
    CFormElement(int form, int slot, web::render::FormKind kind, std::string name, std::string value);
    virtual ~CFormElement() = default;
    CFormElement(const CFormElement&) = delete;
    CFormElement& operator=(const CFormElement&) = delete;

    // Puts the window at the content point, less the view's scroll position.
    virtual void Move(int x, int y, int scrollTop);
    virtual RECT GetRect(int scrollTop) const;
    virtual void Reset() {}
    virtual void Show(bool on);
    // How far the layout moves on past the control.
    virtual int Advance() const;

    int GetSlot() const { return m_nSlot; }
    web::render::FormKind GetKind() const { return m_kind; }
    int GetForm() const { return m_nForm; }
    const std::string& GetName() const { return m_strName; }
    virtual std::string GetValue() const { return m_strValue; }
    HWND GetWindow() const { return m_pWnd ? m_pWnd->m_hWnd : nullptr; }
    virtual bool IsPassword() const { return false; }
    // What the form memory keeps of this control, or nothing.
    virtual std::optional<web::render::FormMemory::Value> Remembered() const { return std::nullopt; }
    web::render::FormMemory::Key MemoryKey() const { return {m_kind, m_strName, IsPassword()}; }
    std::optional<web::render::HtmlControlBox> Box() const;

protected:
    int m_nForm;
    int m_nSlot;
    web::render::FormKind m_kind;
    std::unique_ptr<CWnd> m_pWnd;
    std::string m_strName;
    std::string m_strValue;
};

class CFormTextField : public CFormElement {
public:
    struct Options {
        int size = 0, maxLength = 0, rows = 1, cols = 0;
        bool password = false, textArea = false, searchIndex = false;
    };
    CFormTextField(int form, int slot, std::string name, std::string initial, const Options& options,
                   HWND view, HFONT font);
    void Reset() override;
    std::string GetValue() const override;
    int Advance() const override;
    bool IsPassword() const override { return m_options.password; }
    bool IsSearchIndex() const { return m_options.searchIndex; }
    std::optional<web::render::FormMemory::Value> Remembered() const override;

private:
    std::string m_strInitial;
    Options m_options;
};

class CFormButton : public CFormElement {
public:
    CFormButton(int form, int slot, std::string name, bool reset, std::string caption, HWND view, HFONT font);
    bool IsReset() const { return m_bReset; }

private:
    bool m_bReset;
};

class CFormCheckBox : public CFormElement {
public:
    CFormCheckBox(int form, int slot, web::render::FormKind kind, std::string name, bool checked,
                  std::string value, HWND view, const COLORREF& pageColor);
    void Reset() override;
    bool IsChecked() const;
    void SetChecked(bool on, bool initialToo = false);
    std::optional<web::render::FormMemory::Value> Remembered() const override;

private:
    bool m_bInitial;
};

class CFormSelect : public CFormElement {
public:
    CFormSelect(int form, int slot, std::string name, int size, bool multiple, HWND view, HFONT font);
    void AddOption(const std::string& text, std::optional<std::string> value, bool selected);
    void SetSelection(const std::vector<int>& indices);
    void MarkFilled() { m_bFilled = true; }
    bool IsFilled() const { return m_bFilled; }
    void Reset() override;
    // The values of the selected options in list order.
    std::vector<std::string> SelectedValues() const;
    std::vector<int> SelectedIndices() const;
    std::optional<web::render::FormMemory::Value> Remembered() const override;

private:
    struct Option {
        std::string text;
        std::optional<std::string> value;
        bool selected;
    };
    bool m_bFilled = false;
    bool m_bDropDown;
    bool m_bMultiple;
    std::vector<Option> m_options;
    HFONT m_hFont;
    int m_nWidth = 0, m_nHeight = 0;
};

class CFormImageButton : public CFormElement {
public:
    CFormImageButton(int form, int slot, std::string name);
    void SetClick(int x, int y);
    void ClearClick() { m_bClicked = false; }
    bool Clicked() const { return m_bClicked; }
    int ClickX() const { return m_nX; }
    int ClickY() const { return m_nY; }

private:
    bool m_bClicked = false;
    int m_nX = 0, m_nY = 0;
};
