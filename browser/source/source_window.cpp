#include "source_window.h"

#include "net/transfer.h"
#include "resource_ids.h"
#include "text_view.h"
#include "utilities.h"

namespace {

constexpr int kFillWrapColumns = 32000;

}  // namespace

SourceWindow::SourceWindow() {
    m_messages.On(WM_SIZE, this, &SourceWindow::OnSizeMessage);
    m_messages.On(WM_CLOSE, this, &SourceWindow::OnCloseMessage);
    m_commands.On(ID_FILE_CLOSE, this, &SourceWindow::OnCloseCommand);
}

bool SourceWindow::CreateForDocument(CHttpTransfer* transfer) {
    m_pTransfer = transfer;
    const std::string title = transfer ? transfer->GetTitle() : std::string();
    if (!LoadFrame(IDR_SOURCE_WINDOW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, nullptr)) return false;
    SetWindowText(FormatResMessage(nullptr, IDS_SOURCE_FOR, title.c_str()));
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    auto* view = new CTextView();
    view->SetShowOptions(true, true);
    view->SetFollowEnd(false);
    if (!view->Create(this, IDR_SOURCE_WINDOW, client)) {
        delete view;
        return false;
    }
    m_pView = view;
    SetActiveView(view);
    Fill();
    return true;
}

void SourceWindow::Fill() {
    if (!m_pView) return;
    CWaitCursorScope wait(this);
    m_pView->SendMessage(WM_SETREDRAW, FALSE);
    m_pView->Clear();
    m_pView->SetWrapColumns(kFillWrapColumns);
    if (m_pTransfer && m_pTransfer->Length() > 0) {
        // One character at a time, as the view takes them; the header lines come first.
        const char* bytes = m_pTransfer->Buffer();
        for (int i = 0; i < m_pTransfer->Length(); ++i) m_pView->PutChar(bytes[i]);
    }
    m_pView->PutString("\r\n");
    m_pView->SendMessage(WM_SETREDRAW, TRUE);
    ::RedrawWindow(m_pView->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    m_pTransfer = nullptr;  // only while filling
}

LRESULT SourceWindow::OnSizeMessage(WPARAM, LPARAM lParam) {
    if (m_pView) ::MoveWindow(m_pView->m_hWnd, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
}

LRESULT SourceWindow::OnCloseMessage(WPARAM, LPARAM) {
    OnCloseCommand();
    return 0;
}

void SourceWindow::OnCloseCommand() {
    HWND back = nullptr;
    if (CFrameWnd* active = GetActiveFrame()) back = active->m_hWnd;
    DestroyWindow();
    if (back && ::IsWindow(back)) ::SetFocus(back);
}

SourceWindow* OpenSourceWindow(CHttpTransfer* transfer) {
    auto* window = new SourceWindow();
    if (!window->CreateForDocument(transfer)) {
        // A frame that exists deletes itself with its window; one that never did is ours.
        if (window->m_hWnd) {
            window->DestroyWindow();
        } else {
            delete window;
        }
        return nullptr;
    }
    return window;
}
