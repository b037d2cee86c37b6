// The transfer object's life: construction, stop and clean-up, and its place on the page.
#include "transfer.h"

#include <cstdio>
#include <cstring>

#include "base_app.h"
#include "disk_cache.h"
#include "file_prompts.h"
#include "http_date.h"
#include "net_dialogs.h"
#include "net_services.h"
#include "path_names.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "toolbars/tool_bar_array.h"
#include "transfer/transfer_dialog.h"
#include "transfer/transfer_notify.h"
#include "utilities.h"
#include "viewer_factory.h"
#include "web_doc.h"
#include "transfer_parts.h"
#include "web_view.h"

using namespace transfer_parts;

CHttpTransfer::CHttpTransfer(CUrl* url, BOOL post, const std::string& body, BOOL saveToFile)
    : m_pUrl(url), m_bPost(post != FALSE), m_bSaveToFile(saveToFile != FALSE) {
    if (m_bPost) m_strRequestBody = body;
    m_nMode = static_cast<int>(StartMode::Page);
}

CHttpTransfer::CHttpTransfer(CUrl* url, int mode, CHttpTransfer* parent, int x, int y, int width, int height,
                             int background)
    : m_x(x),
      m_y(y),
      m_nWidth(width),
      m_nHeight(height),
      m_pUrl(url),
      m_nMode(mode),
      m_pParent(parent),
      m_bBackground(background != 0) {}

CHttpTransfer::~CHttpTransfer() {
    *m_alive = false;
    m_pViewer.reset();
    CNetSocket::Close();
}

CWebDoc* CHttpTransfer::ActiveDocument() const {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
}

void CHttpTransfer::Stop() {
    BusyScope busy(*this);
    Close();
    m_bEndOfData = true;
    if (m_pViewer) m_pViewer->StopInlineTransfers();
    g_nRunningTransfers = 0;
    SetStatus(TransferState::Done, true);
    if (CWebDoc* doc = ActiveDocument()) doc->SetProgress(0, 0);
}

void CHttpTransfer::Cleanup() {
    m_bHasSaveDialog = false;
    m_pSaveDialog.reset();
    m_pViewer.reset();
    Close();
    m_bEndOfData = true;
    SetStatus(TransferState::Done, true);
    m_buffer.Clear();
    m_pUrl.reset();
}

void CHttpTransfer::Restart(CUrl* url) {
    Cleanup();
    Start(url, m_nMode);
}

std::string CHttpTransfer::GetTitle() const {
    if (!m_pViewer) return {};
    std::string title = m_pViewer->GetTitle();
    if (title.empty() && m_pUrl && m_pUrl->GetText()) title = m_pUrl->GetText();
    return title;
}

std::string CHttpTransfer::GetSecurityText() const {
    return GetSecurityState() == 0 ? std::string() : GetCipherName();
}

int CHttpTransfer::DrawBackground(HDC dc) {
    return m_pViewer ? m_pViewer->DrawBackground(dc) : 0;
}

namespace {
int PrintScaled(int value, int factor) {
    return g_bPrinting ? static_cast<int>((static_cast<long long>(value) * factor) >> 16) : value;
}
}  // namespace

void CHttpTransfer::SetPosition(int& x, int& y) {
    m_x = x;
    m_y = y;
    if (!m_pViewer || m_pViewer->IsSizeUnknown()) {
        x += PrintScaled(m_nWidth, g_nPrintScaleX);
    } else {
        m_pViewer->AdvancePosition(x, y);
    }
}

void CHttpTransfer::GetRect(RECT& rect) {
    rect = RECT{m_x, m_y, m_x + PrintScaled(m_nWidth, g_nPrintScaleX),
                m_y + PrintScaled(m_nHeight, g_nPrintScaleY)};
    if (m_pViewer && !m_pViewer->IsSizeUnknown()) m_pViewer->GetBoundingRect(rect);
}

int CHttpTransfer::IsSizeUnknown() {
    if (m_pViewer) return m_pViewer->IsSizeUnknown();
    return m_bNoData ? 0 : 1;
}

void CHttpTransfer::OnViewSize() {
    if (m_pViewer && HasData() && m_bHeadersDone) m_pViewer->Invalidate();
}

int CHttpTransfer::Draw(HDC dc) {
    if (m_pViewer && (m_bHeadersDone || m_bNoData)) return m_pViewer->Draw(dc);
    return 1;
}
