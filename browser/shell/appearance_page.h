// The Appearance page of the options sheet: a general page that edits a table of display items
// (face, size, colour) with a live preview, the colour button and its swatch popup, and the page
// itself, which adds "Display Inline Images" and tells every browser window to reread the
// settings when they are applied.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "appearance_settings.h"
#include "dialog_kit.h"

// Ids of the page's template and its controls.
enum AppearanceControl : UINT {
    kAppearanceTemplate = 140,
    kColorPopupTemplate = 149,
    kItemLabel = 1018,
    kItemList = 1019,
    kFaceLabel = 1020,
    kFaceList = 1021,
    kSizeLabel = 1022,
    kSizeBox = 1023,
    kColorLabel = 1024,
    kColorButton = 1025,
    kOtherColorButton = 1027,
    kDefaultsButton = 1029,
    kInlineImagesBox = 1680,
};

namespace item_flags {
inline constexpr int kNoFace = 1 << 0;
inline constexpr int kNoSize = 1 << 1;
inline constexpr int kNoColor = 1 << 2;
}  // namespace item_flags

// An owner-drawn button showing a colour swatch and a drop-down triangle.
class CColorButton : public CWnd {
public:
    void SetColor(COLORREF color) { m_color = color; }
    COLORREF Color() const { return m_color; }
    void Draw(const DRAWITEMSTRUCT& item) const;

private:
    COLORREF m_color = RGB(0, 0, 0);
};

// The swatch popup that the colour button opens: 16 colours and the item's default; a click
// on a swatch chooses, button 1027 asks for the colour dialog, a click elsewhere cancels.
class CColorPopup : public CDialog {
public:
    CColorPopup(POINT at, COLORREF defaultColor, CWnd* parent);
    COLORREF Chosen() const { return m_chosen; }
    bool OnInitDialog() override;

    static constexpr int kSwatchCount = 16;
    static const COLORREF kSwatches[kSwatchCount];
    // Swatch under a client point: 0 to 15, 16 for the default, -1 for none.
    int SwatchAt(POINT point) const;
    RECT SwatchRect(int index) const;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnCaptureChanged(WPARAM, LPARAM);
    void Finish(int result);

    POINT m_at;
    COLORREF m_default;
    COLORREF m_chosen = 0;
    int m_hot = -1;
    bool m_bClosing = false;
};

class CDisplayItemsPage : public CPropPage {
public:
    CDisplayItemsPage(UINT templateId, HINSTANCE module);

    void SetItems(const AppearanceItem* rows, int count);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    struct ItemRecord {
        AppearanceItem row;
        std::string face;           // empty: the default face
        int size = -1;              // -1: the default size
        COLORREF color = kNoColor;  // kNoColor: the default colour
    };

    virtual void OnApplyExtra() {}
    virtual void DrawPreview(HDC, const RECT&) {}
    virtual int HitTestPreview(POINT) { return -1; }
    virtual int GetItemFlags(int) { return 0; }
    virtual void OnFaceChanged(int, const std::string&) {}
    virtual void OnSizeChanged(int, int) {}
    virtual void OnColorChanged(int, COLORREF) {}

    // The item's face, size and colour in force: its own, else its row's defaults.
    std::string EffectiveFace(int index) const;
    int EffectiveSize(int index) const;
    COLORREF EffectiveColor(int index) const;
    COLORREF DefaultColor(int index) const;
    RECT PreviewArea() const;
    void RepaintPreview();

    std::vector<ItemRecord> m_items;
    int m_nSelected = 0;
    int m_nMinSize = 6, m_nMaxSize = 24;
    int m_nFreeBelow = 0;  // dialog units the preview leaves free below it
    HINSTANCE m_hStrings = nullptr;
    CColorButton m_colorButton;

private:
    void SelectItem(int index);
    void LoadControls();
    void OnFaceChosen();
    void OnSizeChosen();
    void OnSizeTyped();
    void OnColorButton();
    void OnDefaults();
    void StoreColor(COLORREF color);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
};

class CAppearancePage : public CDisplayItemsPage {
public:
    CAppearancePage();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The preview's icon: a click there selects this index, which names no item.
    static constexpr int kIconHit = 6;

protected:
    void OnApplyExtra() override;
    void DrawPreview(HDC dc, const RECT& area) override;
    int HitTestPreview(POINT point) override;
    int GetItemFlags(int index) override;
    void OnFaceChanged(int index, const std::string& face) override;
    void OnSizeChanged(int index, int size) override;

private:
    struct Run {
        int item;
        UINT text;
        bool endsLine;
    };
    static const Run kRuns[];
    // The runs' rectangles relative to the preview's drawing origin.
    std::vector<RECT> MeasureRuns(HDC dc) const;
    HFONT CreateItemFont(int index, HDC dc) const;
    void FillFaces(bool fixedPitch);

    int m_nInlineImages = 1;
    HWND m_hInlineBox = nullptr;
    RECT m_rcIcon{};
};
