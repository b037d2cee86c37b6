// The content viewer of every top-level page, HTML or plain text. It keeps its operations and
// hands the work on: the tokenizer and the layout build the display list, the painter draws it,
// the selection answers hit tests, copy and find, and the page's form controls are driven
// through CHtmlFormControls. The page's bytes stay in the owner transfer's buffer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content_viewer.h"
#include "net/visited_list.h"
#include "html_layout.h"
#include "html_selection.h"

class CHttpTransfer;
class CUrl;
class CHtmlRenderer;
class CGdiTextMetrics;

// The form controls of one page: child windows of the page view, created as the layout meets
// their tags and found again, by slot, on every relayout. The renderer owns one and calls it
// from the layout, the mouse code, the page view's control commands and its destructor.
class CHtmlFormControls {
public:
    explicit CHtmlFormControls(CHtmlRenderer& renderer) : m_renderer(renderer) {}
    virtual ~CHtmlFormControls() = default;
    CHtmlFormControls(const CHtmlFormControls&) = delete;
    CHtmlFormControls& operator=(const CHtmlFormControls&) = delete;

    // Creates the control of an INPUT, SELECT, TEXTAREA or ISINDEX tag in `slot` (the window id
    // is 23000 + slot), or finds it again on a relayout. Its size and how far it moves the
    // layout on; nothing when it shows no window (hidden fields, image buttons).
    virtual std::optional<web::render::HtmlControlBox> OpenControl(int /*slot*/, int /*form*/,
                                                                   const web::render::HtmlTag& /*tag*/) {
        return std::nullopt;
    }
    // An OPTION of the SELECT being filled; the tag's text is the option's raw text.
    virtual void AddOption(int /*selectSlot*/, const web::render::HtmlTag& /*tag*/) {}
    // The SELECT is complete: at its end tag, the next SELECT, the FORM end or the end of data.
    virtual void CloseSelect(int /*selectSlot*/) {}
    // The control's size now (a SELECT grows with its options).
    virtual std::optional<web::render::HtmlControlBox> ControlBox(int /*slot*/) { return std::nullopt; }
    // Puts the control's top-left corner at the content point and shows and enables it; the
    // layout calls it once the control's line is finished.
    virtual void PlaceControl(int /*slot*/, int /*x*/, int /*y*/) {}
    // Hides every control (before a relayout places them again).
    virtual void HideAll() {}
    // Clicks on buttons, check boxes and radios; Enter in a single-line field.
    virtual void OnControlCommand(UINT /*id*/) {}
    virtual void OnIndexSubmit(UINT /*id*/) {}
    // A click on an image button, at this offset from the image's top-left corner.
    virtual void OnImageButton(int /*slot*/, int /*dx*/, int /*dy*/) {}
    // The text field that has the keyboard focus, or null.
    virtual HWND GetFocusedControl() { return nullptr; }
    // The renderer is going: the controls' values go into the form memory under the page URL.
    virtual void SaveState() {}

protected:
    CHtmlRenderer& m_renderer;
};

// Made once per renderer; the form side supplies the body.
std::unique_ptr<CHtmlFormControls> CreateFormControls(CHtmlRenderer& renderer);

// The page fonts and colours in force, from the appearance settings.
struct HtmlAppearance {
    std::string standardFace = "Times New Roman";
    int standardSize = 12;
    std::string fixedFace = "Courier New";
    int fixedSize = 10;
    COLORREF text = RGB(0, 0, 0);
    COLORREF link = RGB(0, 0, 255);
    COLORREF visited = RGB(0, 128, 128);
    COLORREF active = RGB(200, 0, 0);
    COLORREF background = RGB(255, 255, 255);
    bool inlineImages = true;
};
HtmlAppearance ReadHtmlAppearance();

// The viewer of a page of HTML or of plain text, for the transfer that decided the content.
std::unique_ptr<CContentViewer> CreatePageViewer(CHttpTransfer& owner, bool plainText);

class CHtmlRenderer : public CContentViewer, private web::render::HtmlLayoutHost {
public:
    enum class Mode { Html = 0, PlainText = 1 };

    CHtmlRenderer(CHttpTransfer* owner, Mode mode);
    ~CHtmlRenderer() override;

    // The content viewer's operations.
    void OnData() override;
    void OnDataComplete() override;
    int Draw(HDC dc) override;
    void RealizePalette() override;
    std::string GetTitle() override;
    void GetBoundingRect(RECT& rect) override;
    void SetScrollY(int y) override;
    void UncacheInlineObjects() override;
    void StopInlineTransfers() override;
    void TakeFinishedObjects() override;
    void ReloadSettings() override;
    int DrawBackground(HDC dc) override;
    int HasBackground() override;
    void GotoAnchor(const std::string& name) override;
    void OnMouseMove(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    CUrl* OnLButtonUp(int x, int y, int flag) override;
    HCURSOR HitTestLink(int x, int y) override;
    std::string GetTextAtPoint(int x, int y) override;
    CHttpTransfer* InlineObjectFromPoint(int x, int y) override;
    void SaveToDisk(int x, int y, int background) override;
    int HasSelection() override;
    void SelectAll() override;
    void CopySelection() override;
    void Find(FindRequest request) override;
    int ClearActiveLinks(int redraw) override;
    void OnControlCommand(UINT id) override;
    void OnIndexSubmit(UINT id) override;
    HWND GetFocusedControl() override;

    // What the form controls need of their page.
    // A new URL record for a text relative to the BASE or the page URL, or null when invalid.
    std::unique_ptr<CUrl> ResolveUrlRecord(std::string_view text) const;
    std::string PageUrl() const;
    const web::render::HtmlLayout& Layout() const { return *m_pLayout; }
    // The page background colour that radio buttons paint behind themselves.
    COLORREF PageBackground() const;
    HWND ViewWindow() const { return m_hViewWnd; }
    int DocumentHeight() const;
    // The owner's bytes: the whole buffer received so far, from its first byte.
    std::string_view PageBytes() const;

private:
    // The layout's questions.
    std::optional<std::string> ResolveUrl(std::string_view text) override;
    void SetBaseUrl(std::string_view text) override;
    bool IsVisited(const std::string& url) override;
    void OnTitle(std::string_view title) override;
    void OnProgress(std::size_t offset) override;
    void OnBackground(const std::string& url) override;
    std::optional<web::render::HtmlBox> OpenImage(int index, const std::string& url, int width,
                                                  int height) override;
    std::optional<web::render::HtmlBox> ImageSize(int index) override;
    std::optional<web::render::HtmlControlBox> OpenControl(int slot, int form,
                                                           const web::render::HtmlTag& tag) override;
    void AddOption(int selectSlot, const web::render::HtmlTag& tag) override;
    void CloseSelect(int selectSlot) override;
    std::optional<web::render::HtmlControlBox> ControlBox(int slot) override;

    web::render::HtmlLayoutSettings CurrentSettings(HDC dc) const;
    void LayOut(HDC dc);
    // Lays out what has arrived, on the off-screen context, painting nothing.
    void LayOutWithoutPainting();
    void Paint(HDC dc);
    void PlaceNewControls();
    void NoteVisibleChange();
    void DeleteInlineObjects();
    CHttpTransfer* InlineTransfer(int index) const;
    std::optional<web::render::HtmlBox> KnownSize(int index) const;
    void PaintInlineObjects(HDC dc, int top, int bottom);
    void AddToLinkRegion(const RECT& rect);
    int ScrollTop() const;
    RECT ClientRect() const;
    void InvalidateView(bool erase) const;
    void RepaintNow() const;
    void InvalidateLinks() const;
    void ShowStatusText(const std::string& text) const;
    bool InLinkRegion(int x, int y) const;
    int LinkFromPoint(int x, int y, int* itemIndex = nullptr) const;
    COLORREF ItemColor(const web::render::HtmlDisplayItem& item) const;
    void UpdateSelection(bool extend);
    void ScrollTo(int y);

    Mode m_mode;
    HtmlAppearance m_appearance;
    std::unique_ptr<CGdiTextMetrics> m_pMetrics;
    std::unique_ptr<web::render::HtmlLayout> m_pLayout;
    std::unique_ptr<CHtmlFormControls> m_pForms;
    web::render::HtmlSelection m_selection;
    std::unique_ptr<CUrl> m_pBaseUrl;
    // Inline objects by image index, and the BODY background; owned, deleted as transfers.
    std::vector<CHttpTransfer*> m_inline;
    CHttpTransfer* m_pBackground = nullptr;
    std::string m_strTitle;
    // The visited list as it was when the page first asked.
    std::optional<visited_list::VisitedSet> m_visited;
    bool m_bHasTitle = false;
    bool m_bDataComplete = false;
    bool m_bFragmentPending = false;
    bool m_bCompletedOnce = false;
    int m_nPendingScroll = -1;
    std::size_t m_nPlacedControls = 0;
    int m_nScrollHeight = -1;
    std::optional<web::render::TextPosition> m_findPosition;
    std::size_t m_nLastProgress = 0;
    int m_nLastPercent = -1;
    DWORD m_dwScrollUpdate = 0;
    // Paintable items already looked at, and whether the last layout reached the window.
    std::size_t m_nSeenEnd = 0;
    bool m_bVisibleChange = false;
    bool m_bLayoutOnly = false;
    int m_nClientWidth = 0;

    // Painted links, in content coordinates, for hover and press tests.
    HRGN m_hLinkRegion = nullptr;
    HRGN m_hSelectionRegion = nullptr;
    HCURSOR m_hLinkCursor = nullptr;

    // Mouse state: idle, button pressed on the page, selecting.
    enum class MouseState { Idle, Pressed, Selecting };
    MouseState m_mouse = MouseState::Idle;
    POINT m_ptPress{-1, -1};
    POINT m_ptCurrent{-1, -1};
    bool m_bOverLink = false;
    std::string m_strStatusLink;
    bool m_bCaptured = false;
    std::vector<bool> m_activeAnchors;
    // Cleared by the destructor, for calls that run a message loop and may outlive the page.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
