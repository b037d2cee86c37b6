// The page's inline objects and its background: child transfers that the layout places and the
// painter draws, found again by index on every relayout, and saved to disk on request.
#include <algorithm>

#include "html_renderer.h"
#include "net/disk_cache.h"
#include "net/net_services.h"
#include "net/transfer.h"
#include "shell/file_prompts.h"
#include "shell/forthcoming.h"
#include "shell/utilities.h"
#include "shell/web_view.h"
#include "transfer_notify.h"

namespace {

constexpr UINT kSaveTitleId = 61191, kSaveErrorId = 61192;
constexpr const char* kSaveError = "Error saving file.";
constexpr int kDoneState = 3;
constexpr int kNoFileTypes = -1;

std::string Text(const char* part) {
    return part ? std::string(part) : std::string();
}

std::string AppText(UINT id, const char* fallback) {
    const std::string text = LoadAppString(id);
    return text.empty() ? std::string(fallback) : text;
}

// Deletes a transfer the way its owners must.
void DeleteTransfer(CHttpTransfer* transfer) {
    CTransferPtr owned(transfer);
}

}  // namespace

void CHtmlRenderer::DeleteInlineObjects() {
    for (CHttpTransfer*& transfer : m_inline) {
        DeleteTransfer(transfer);
        transfer = nullptr;
    }
    m_inline.clear();
    DeleteTransfer(m_pBackground);
    m_pBackground = nullptr;
}

CHttpTransfer* CHtmlRenderer::InlineTransfer(int index) const {
    if (index < 0 || index >= static_cast<int>(m_inline.size())) return nullptr;
    return m_inline[static_cast<std::size_t>(index)];
}

std::optional<web::render::HtmlBox> CHtmlRenderer::KnownSize(int index) const {
    CHttpTransfer* transfer = InlineTransfer(index);
    if (!transfer) return web::render::HtmlBox{0, 0};
    if (transfer->IsSizeUnknown()) return std::nullopt;
    RECT rect{};
    transfer->GetRect(rect);
    return web::render::HtmlBox{std::max<int>(rect.right - rect.left, 0),
                                std::max<int>(rect.bottom - rect.top, 0)};
}

std::optional<web::render::HtmlBox> CHtmlRenderer::OpenImage(int index, const std::string& url, int width,
                                                             int height) {
    if (InlineTransfer(index)) return KnownSize(index);  // a relayout meets the image again
    auto record = std::make_unique<CUrl>(url.c_str());
    if (!record->IsValid()) return web::render::HtmlBox{0, 0};
    auto* transfer = new CHttpTransfer(record.release(), static_cast<int>(StartMode::Inline), m_pOwner, 0, 0,
                                       width, height, 0);
    transfer->SetVisible(false);
    if (static_cast<int>(m_inline.size()) <= index)
        m_inline.resize(static_cast<std::size_t>(index) + 1, nullptr);
    m_inline[static_cast<std::size_t>(index)] = transfer;
    transfer->Start();
    return KnownSize(index);
}

std::optional<web::render::HtmlBox> CHtmlRenderer::ImageSize(int index) {
    return KnownSize(index);
}

void CHtmlRenderer::OnBackground(const std::string& url) {
    if (m_pBackground) return;
    auto record = std::make_unique<CUrl>(url.c_str());
    if (!record->IsValid()) return;
    m_pBackground =
        new CHttpTransfer(record.release(), static_cast<int>(StartMode::Inline), m_pOwner, 0, 0, 0, 0, 1);
    m_pBackground->SetVisible(false);
    m_pBackground->Start();
}

void CHtmlRenderer::PaintInlineObjects(HDC dc, int top, int bottom) {
    const auto& images = m_pLayout->Images();
    const auto& items = m_pLayout->Items();
    const auto& anchors = m_pLayout->Anchors();
    for (std::size_t i = 0; i < images.size() && i < m_inline.size(); ++i) {
        const auto& image = images[i];
        CHttpTransfer* transfer = m_inline[i];
        if (!transfer || !image.placed || transfer->IsSizeUnknown()) continue;
        if (image.y + image.height < top || image.y > bottom) continue;
        int x = image.x, y = image.y;
        transfer->SetPosition(x, y);
        transfer->SetVisible(true);
        transfer->Draw(dc);
        if (image.itemIndex < 0 || static_cast<std::size_t>(image.itemIndex) >= items.size()) continue;
        const auto& item = items[static_cast<std::size_t>(image.itemIndex)];
        if ((item.flags & web::render::item_flag::kLink) &&
            static_cast<std::size_t>(item.index) < anchors.size())
            AddToLinkRegion(RECT{image.x, image.y, image.x + image.width, image.y + image.height});
    }
}

CHttpTransfer* CHtmlRenderer::InlineObjectFromPoint(int x, int y) {
    const auto& images = m_pLayout->Images();
    for (std::size_t i = 0; i < images.size() && i < m_inline.size(); ++i) {
        const auto& image = images[i];
        if (!m_inline[i] || !image.placed) continue;
        if (x >= image.x && x < image.x + image.width && y >= image.y && y < image.y + image.height)
            return m_inline[i];
    }
    return nullptr;
}

void CHtmlRenderer::StopInlineTransfers() {
    for (CHttpTransfer* transfer : m_inline)
        if (transfer) transfer->Stop();
    if (m_pBackground) m_pBackground->Stop();
    m_bDone = 1;
    ClearActiveLinks(1);
}

void CHtmlRenderer::TakeFinishedObjects() {
    // Each viewer counts its end once, whichever call sees it first: this one, or a paint.
    for (CHttpTransfer* transfer : m_inline)
        if (transfer && transfer->GetViewer()) transfer->GetViewer()->QueryDone();
    if (m_pBackground && m_pBackground->GetViewer()) m_pBackground->GetViewer()->QueryDone();
    // A layout that waits for a picture's size goes on, and may complete the page, unpainted.
    // A print lays the page out for itself.
    if (m_bLaidOut || g_bPrinting) return;
    LayOutWithoutPainting();
    if (m_bVisibleChange) InvalidateView(false);
}

void CHtmlRenderer::RealizePalette() {
    for (CHttpTransfer* transfer : m_inline)
        if (transfer && transfer->GetViewer()) transfer->GetViewer()->RealizePalette();
    if (m_pBackground && m_pBackground->GetViewer()) m_pBackground->GetViewer()->RealizePalette();
}

void CHtmlRenderer::UncacheInlineObjects() {
    for (CHttpTransfer* transfer : m_inline)
        if (transfer && transfer->GetUrl()) DiskCache().Remove(*transfer->GetUrl());
    if (m_pBackground && m_pBackground->GetUrl()) DiskCache().Remove(*m_pBackground->GetUrl());
}

int CHtmlRenderer::HasBackground() {
    return m_pBackground ? 1 : 0;
}

int CHtmlRenderer::DrawBackground(HDC dc) {
    if (!m_pBackground) return 0;
    CContentViewer* viewer = m_pBackground->GetViewer();
    if (viewer ? !viewer->QueryDone() : m_pBackground->GetState() != kDoneState) return 0;
    m_pBackground->SetVisible(true);
    RECT image{};
    m_pBackground->GetRect(image);
    const int width = image.right - image.left, height = image.bottom - image.top;
    // An empty image, in either direction, has nothing to tile.
    if (height <= 0 || width <= 0) return 1;
    const RECT client = ClientRect();
    const int right = client.right + ::GetSystemMetrics(SM_CXVSCROLL);
    for (int y = -(ScrollTop() % height); y < client.bottom; y += height) {
        for (int x = 0; x < right;) {
            int row = y;
            const int before = x;
            m_pBackground->SetPosition(x, row);
            m_pBackground->Draw(dc);
            if (x <= before) break;
        }
    }
    return 1;
}

void CHtmlRenderer::SaveToDisk(int x, int y, int background) {
    CHttpTransfer* target = InlineObjectFromPoint(x, y);
    if (!target && background) target = m_pBackground;
    if (!target || !target->GetUrl()) return;
    const std::string url = Text(target->GetUrl()->GetText());
    // The program's save dialog cleans the name the URL proposes before offering it.
    std::string path = url.substr(url.rfind('/') + 1);
    // The dialog runs a message loop in which the page may go.
    const std::shared_ptr<bool> alive = m_alive;
    if (!PromptForSaveFile(true, path, static_cast<int>(kSaveTitleId), kNoFileTypes, m_hViewWnd) || !*alive)
        return;
    // Only a whole body is saved: a half-received image would be announced as a good file.
    target = InlineObjectFromPoint(x, y);
    if (!target && background) target = m_pBackground;
    const bool whole = target && target->GetState() == kDoneState && target->HasData() &&
                       (!target->GetViewer() || target->GetViewer()->QueryDone());
    if (!whole || !target->SaveBodyToFile(path)) {
        ::MessageBoxA(m_hViewWnd, AppText(kSaveErrorId, kSaveError).c_str(), nullptr,
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Announced like a finished download of its own.
    NotifyTransferComplete(path, 1, 0, 0, 1);
}
