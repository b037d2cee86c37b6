#include "html_renderer.h"

#include <algorithm>
#include <cctype>

#include "gdi_text_metrics.h"
#include "net/net_services.h"
#include "net/transfer.h"
#include "net/visited_list.h"
#include "net/visited_url_list.h"
#include "shell/base_app.h"
#include "shell/resource_ids.h"
#include "shell/utilities.h"
#include "shell/web_doc.h"
#include "shell/web_view.h"

namespace {

using web::render::HtmlDisplayItem;
using web::render::ItemKind;
namespace item_flag = web::render::item_flag;
namespace anchor_flag = web::render::anchor_flag;

constexpr int kBaseIndentPoints = 12;
constexpr int kFallbackIndent = 16;
constexpr std::size_t kProgressStep = 100;
constexpr DWORD kScrollUpdateMs = 200;

// URL parts as text; the record gives absent parts as null pointers.
std::string UrlPart(const char* part) {
    return part ? std::string(part) : std::string();
}

CWebDoc* ViewDocument() {
    return g_pWebView ? g_pWebView->GetDocument() : nullptr;
}

bool IsFileUrlText(std::string_view text) {
    return text.size() >= 5 &&
           ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.data(), 5, "file:", 5) == CSTR_EQUAL;
}

// The hand cursor is loaded from the system on its own, so that no system-wide cursor swap is
// needed; the up arrow stands in where the system has no hand.
HCURSOR LoadLinkCursor() {
    if (HCURSOR hand = ::LoadCursor(nullptr, IDC_HAND)) return hand;
    return ::LoadCursor(nullptr, IDC_UPARROW);
}

}  // namespace

std::unique_ptr<CContentViewer> CreatePageViewer(CHttpTransfer& owner, bool plainText) {
    return std::make_unique<CHtmlRenderer>(
        &owner, plainText ? CHtmlRenderer::Mode::PlainText : CHtmlRenderer::Mode::Html);
}

CHtmlRenderer::CHtmlRenderer(CHttpTransfer* owner, Mode mode)
    : CContentViewer(owner), m_mode(mode), m_pMetrics(std::make_unique<CGdiTextMetrics>()) {
    m_hLinkCursor = LoadLinkCursor();
    m_hSelectionRegion = ::CreateRectRgn(0, 0, 0, 0);
    if (owner && owner->GetUrl()) m_bFragmentPending = !UrlPart(owner->GetUrl()->GetFragment()).empty();
    ReloadSettings();
    web::render::HtmlLayoutHost& host = *this;
    m_pLayout = std::make_unique<web::render::HtmlLayout>(CurrentSettings(nullptr), *m_pMetrics, host);
    m_pForms = CreateFormControls(*this);
}

CHtmlRenderer::~CHtmlRenderer() {
    *m_alive = false;
    if (m_pForms) m_pForms->SaveState();
    m_pForms.reset();
    DeleteInlineObjects();
    if (m_hLinkRegion) ::DeleteObject(m_hLinkRegion);
    if (m_hSelectionRegion) ::DeleteObject(m_hSelectionRegion);
}

// ---- what the layout asks

std::string_view CHtmlRenderer::PageBytes() const {
    if (!m_pOwner || !m_pOwner->Buffer()) return {};
    // The buffer moves as it grows, so the view is taken afresh for every use.
    const int length = m_pOwner->Length(), body = m_pOwner->BodyOffset();
    if (body < 0 || body > length) return {};
    return {m_pOwner->Buffer() + body, static_cast<std::size_t>(length - body)};
}

std::string CHtmlRenderer::PageUrl() const {
    return m_pOwner && m_pOwner->GetUrl() ? UrlPart(m_pOwner->GetUrl()->GetText()) : std::string();
}

std::unique_ptr<CUrl> CHtmlRenderer::ResolveUrlRecord(std::string_view text) const {
    const CUrl* base = m_pBaseUrl ? m_pBaseUrl.get() : (m_pOwner ? m_pOwner->GetUrl() : nullptr);
    const std::string copy(text);
    auto url = base ? std::make_unique<CUrl>(base, copy.c_str()) : std::make_unique<CUrl>(copy.c_str());
    if (!url->IsValid()) return nullptr;
    return url;
}

std::optional<std::string> CHtmlRenderer::ResolveUrl(std::string_view text) {
    auto url = ResolveUrlRecord(text);
    if (!url) return std::nullopt;
    return UrlPart(url->GetText());
}

void CHtmlRenderer::SetBaseUrl(std::string_view text) {
    const std::string copy(text);
    auto url = std::make_unique<CUrl>(copy.c_str());
    if (url->IsValid()) m_pBaseUrl = std::move(url);
}

bool CHtmlRenderer::IsVisited(const std::string& url) {
    // One reading of the list serves all the page's links; a link followed from here marks its
    // target, and the page shows that colour when it is laid out again.
    if (!m_visited) m_visited.emplace(VisitedUrls().VisitedTexts());
    return m_visited->Contains(url);
}

void CHtmlRenderer::OnTitle(std::string_view title) {
    m_strTitle.assign(title);
    m_bHasTitle = true;
    if (!m_bDone)
        if (CWebDoc* doc = ViewDocument()) doc->RefreshTitle();
}

std::optional<web::render::HtmlControlBox> CHtmlRenderer::OpenControl(int slot, int form,
                                                                      const web::render::HtmlTag& tag) {
    return m_pForms ? m_pForms->OpenControl(slot, form, tag) : std::nullopt;
}

void CHtmlRenderer::AddOption(int selectSlot, const web::render::HtmlTag& tag) {
    if (m_pForms) m_pForms->AddOption(selectSlot, tag);
}

void CHtmlRenderer::CloseSelect(int selectSlot) {
    if (m_pForms) m_pForms->CloseSelect(selectSlot);
}

std::optional<web::render::HtmlControlBox> CHtmlRenderer::ControlBox(int slot) {
    return m_pForms ? m_pForms->ControlBox(slot) : std::nullopt;
}

// ---- settings

void CHtmlRenderer::ReloadSettings() {
    m_appearance = ReadHtmlAppearance();
    m_pMetrics->SetFaces(m_appearance.standardFace, m_appearance.standardSize, m_appearance.fixedFace,
                         m_appearance.fixedSize);
    if (m_pOwner && !(m_pLayout && m_pLayout->Colors().backgroundSet))
        m_pOwner->SetBackgroundColor(m_appearance.background);
}

web::render::HtmlLayoutSettings CHtmlRenderer::CurrentSettings(HDC dc) const {
    web::render::HtmlLayoutSettings settings;
    const RECT client = ClientRect();
    settings.clientWidth = client.right - client.left;
    settings.clientHeight = client.bottom - client.top;
    // The height is given negative, as a font's character height; the layout needs its size.
    const int points = PointSizeToHeight(kBaseIndentPoints, dc);
    settings.baseIndent = points < 0 ? -points : (points > 0 ? points : kFallbackIndent);
    settings.plainText = m_mode == Mode::PlainText;
    settings.inlineImages = m_appearance.inlineImages;
    settings.pageIsFileUrl = IsFileUrlText(PageUrl());
    if (std::string prompt = LoadAppString(IDS_SEARCHABLE_INDEX); !prompt.empty())
        settings.indexPrompt = std::move(prompt);
    if (g_bPrinting) {
        settings.printScaleX = g_nPrintScaleX;
        settings.printScaleY = g_nPrintScaleY;
    }
    return settings;
}

RECT CHtmlRenderer::ClientRect() const {
    if (g_bPrinting) return g_rcPage;
    RECT client{0, 0, 640, 480};
    if (m_hViewWnd) ::GetClientRect(m_hViewWnd, &client);
    return client;
}

int CHtmlRenderer::ScrollTop() const {
    return g_pWebView ? g_pWebView->GetScrollTop() : 0;
}

int CHtmlRenderer::DocumentHeight() const {
    return m_pLayout->DocumentHeight();
}

COLORREF CHtmlRenderer::PageBackground() const {
    return m_pOwner ? m_pOwner->GetBackgroundColor() : m_appearance.background;
}

// ---- data and drawing

void CHtmlRenderer::OnData() {
    // A block is laid out at once, but the view's own paint draws what it shows: painting here
    // as well would draw the same pixels twice. A block that adds nothing to the visible part of
    // the page changes no pixel, so the view is repainted only for one that does.
    LayOutWithoutPainting();
    if (m_bVisibleChange && m_hViewWnd && !(m_pOwner && m_pOwner->IsFromCache())) RepaintNow();
}

void CHtmlRenderer::LayOutWithoutPainting() {
    m_bVisibleChange = false;
    m_bLayoutOnly = true;
    Draw(nullptr);
    m_bLayoutOnly = false;
}

void CHtmlRenderer::OnDataComplete() {
    m_bDataComplete = true;
}

int CHtmlRenderer::Draw(HDC dc) {
    if (m_bInDraw) return 0;
    HDC target = dc ? dc : g_hPageDC;
    if (!target) return 0;
    m_bInDraw = 1;
    m_pMetrics->SetDC(target);
    LayOut(target);
    if (!m_bLayoutOnly) Paint(target);
    m_pMetrics->Release();
    m_bInDraw = 0;
    return 1;
}

void CHtmlRenderer::LayOut(HDC dc) {
    if (m_bLaidOut) return;
    if (m_bRelayout) {
        m_bRelayout = 0;
        m_pLayout->Reset(CurrentSettings(dc));
        m_visited.reset();
        // Positions name items of the old list, which the new one replaces.
        m_selection.Clear();
        m_findPosition.reset();
        m_nPlacedControls = 0;
        m_nSeenEnd = 0;
        m_bVisibleChange = true;
        if (m_pForms) m_pForms->HideAll();
        InvalidateView(true);
    }
    const std::string_view page = PageBytes();
    m_pLayout->Feed({reinterpret_cast<const std::uint8_t*>(page.data()), page.size()}, m_bDataComplete);
    PlaceNewControls();
    NoteVisibleChange();
    const auto& colors = m_pLayout->Colors();
    if (colors.backgroundSet && m_pOwner) {
        const std::uint32_t page = colors.background;
        const COLORREF colour = RGB((page >> 16) & 0xFF, (page >> 8) & 0xFF, page & 0xFF);
        if (colour != m_pOwner->GetBackgroundColor()) {
            m_pOwner->SetBackgroundColor(colour);
            if (!m_bDone) InvalidateView(true);
        }
    }

    const int height = m_pLayout->DocumentHeight();
    if (!g_bPrinting && g_pWebView) {
        const RECT client = ClientRect();
        const int clientHeight = client.bottom - client.top;
        // A remembered position is taken once the page reaches below it by a window's height (or
        // is complete): taken earlier, the scroll would stop short at the page's end so far.
        const bool pendingReachable =
            m_nPendingScroll >= 0 && (m_nPendingScroll + clientHeight <= height || m_pLayout->Complete());
        // The scroll bar follows a growing page a few times a second; it is set at once when
        // the page completes or a pending scroll position needs the range.
        const DWORD now = ::GetTickCount();
        const bool due = m_nScrollHeight < 0 || m_pLayout->Complete() || pendingReachable ||
                         now - m_dwScrollUpdate >= kScrollUpdateMs;
        if (height != m_nScrollHeight && due) {
            m_nScrollHeight = height;
            m_dwScrollUpdate = now;
            g_pWebView->SetScrollSizes(MM_TEXT, SIZE{0, height}, SIZE{0, clientHeight},
                                       SIZE{0, std::max(m_pLayout->LineHeight(), 1)});
            ::EnableScrollBar(g_pWebView->m_hWnd, SB_VERT,
                              height == clientHeight + 1 ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        }
        if (pendingReachable) {
            ScrollTo(m_nPendingScroll);
            m_nPendingScroll = -1;
        }
    }
    if (!m_pLayout->Complete()) return;
    m_bLaidOut = 1;
    if (m_bCompletedOnce) return;
    // Completion happens once; a relayout only lays the page out again.
    m_bCompletedOnce = true;
    if (m_bFragmentPending && m_pOwner && m_pOwner->GetUrl()) {
        m_bFragmentPending = false;
        GotoAnchor(UrlPart(m_pOwner->GetUrl()->GetFragment()));
    }
    m_bDone = 1;
    if (CWebDoc* doc = ViewDocument()) doc->SetProgress(0, 0);
    if (m_pOwner) {
        m_pOwner->CountOut();
        m_pOwner->SetStatus(3, false);
    }
}

void CHtmlRenderer::OnProgress(std::size_t offset) {
    if (!m_pOwner || m_pOwner->IsFromCache() || m_bDone) return;
    const int total = m_pOwner->ContentLength();
    if (total <= 0) return;
    // The position counts the headers too; it is reported each time it passes a multiple of 100.
    // Each report reaches the status bar's windows, so on a long page one that would not move
    // the bar by a whole per cent is left out.
    const std::size_t position = offset + static_cast<std::size_t>(std::max(m_pOwner->BodyOffset(), 0));
    if (position / kProgressStep == m_nLastProgress / kProgressStep) return;
    m_nLastProgress = position;
    const int percent = static_cast<int>(static_cast<long long>(position) * 100 / total);
    if (percent == m_nLastPercent) return;
    m_nLastPercent = percent;
    if (CWebDoc* doc = ViewDocument()) doc->SetProgress(static_cast<int>(position), total);
}

void CHtmlRenderer::NoteVisibleChange() {
    const auto& items = m_pLayout->Items();
    const std::size_t paintable = std::min(m_pLayout->PaintableEnd(), items.size());
    if (m_pLayout->Complete()) m_bVisibleChange = true;
    if (paintable == m_nSeenEnd) return;
    // Lines are added in order down the page: when the first new one starts below the window,
    // so do the rest.
    const RECT client = ClientRect();
    const int bottom = ScrollTop() + (client.bottom - client.top) + 5 * m_pMetrics->StandardPointSize();
    if (paintable < m_nSeenEnd || items[m_nSeenEnd].y < bottom) m_bVisibleChange = true;
    m_nSeenEnd = paintable;
}

void CHtmlRenderer::PlaceNewControls() {
    if (!m_pForms) return;
    const auto& items = m_pLayout->Items();
    const std::size_t end = std::min(m_pLayout->PaintableEnd(), items.size());
    for (; m_nPlacedControls < end; ++m_nPlacedControls) {
        const auto& item = items[m_nPlacedControls];
        if (item.kind == ItemKind::Control) m_pForms->PlaceControl(item.index, item.x, item.y);
    }
}

std::string CHtmlRenderer::GetTitle() {
    if (m_bHasTitle) return m_strTitle;
    return PageUrl();
}

void CHtmlRenderer::GetBoundingRect(RECT& rect) {
    rect = RECT{0, 0, 0, m_pLayout->DocumentHeight()};
}

void CHtmlRenderer::SetScrollY(int y) {
    m_nPendingScroll = y;
}

// ---- view helpers

void CHtmlRenderer::InvalidateView(bool erase) const {
    if (m_hViewWnd && !g_bPrinting) ::InvalidateRect(m_hViewWnd, nullptr, erase ? TRUE : FALSE);
}

void CHtmlRenderer::RepaintNow() const {
    if (m_hViewWnd) ::RedrawWindow(m_hViewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CHtmlRenderer::InvalidateLinks() const {
    if (!m_hViewWnd || !m_hLinkRegion) return;
    HRGN shifted = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(shifted, m_hLinkRegion, nullptr, RGN_COPY);
    ::OffsetRgn(shifted, 0, -ScrollTop());
    ::InvalidateRgn(m_hViewWnd, shifted, TRUE);
    ::DeleteObject(shifted);
}

void CHtmlRenderer::ShowStatusText(const std::string& text) const {
    if (CWebDoc* doc = ViewDocument()) doc->SetStatusText(text);
}

void CHtmlRenderer::ScrollTo(int y) {
    if (g_pWebView) g_pWebView->ScrollToPosition(POINT{0, std::max(y, 0)});
}
