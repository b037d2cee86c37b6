/*
 * Creates, loads, saves and closes documents and ties them to their templates, views and frames.
 * OpenDocumentFile makes the document first, then its frame and view, then loads or resets the
 * content, and shows the frame last. A template lists its open documents and a document lists its
 * views, and the Add and Remove methods keep the back pointers in step with the lists. On closing,
 * frames and views go first; a document with m_bAutoDelete set is deleted after its last view has
 * gone.
 */
#include <commdlg.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "framework/docview.h"

CDocTemplate::CDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view)
    : m_nIDResource(resourceId),
      m_createDoc(std::move(doc)),
      m_createFrame(std::move(frame)),
      m_createView(std::move(view)) {
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    m_strDocStrings = LoadProgramString(resourceId);
    m_hMenuShared = ::LoadMenuA(module, MAKEINTRESOURCEA(resourceId));
    m_hAccelTable = ::LoadAcceleratorsA(module, MAKEINTRESOURCEA(resourceId));
}

CDocTemplate::~CDocTemplate() {
    // Documents still open at exit go with their template.
    while (!m_docs.empty()) {
        // Taken off the list and cut loose from the template first, so that its destructor does
        // not call RemoveDocument on a list that is being emptied.
        CDocument* doc = m_docs.back();
        m_docs.pop_back();
        doc->m_pDocTemplate = nullptr;
        delete doc;
    }
    for (HMENU menu : {m_hMenuShared, m_hMenuEmbedding, m_hMenuInPlaceServer, m_hMenuInPlace}) {
        if (menu) ::DestroyMenu(menu);
    }
    for (HACCEL table : {m_hAccelEmbedding, m_hAccelInPlaceServer, m_hAccelInPlace}) {
        if (table) ::DestroyAcceleratorTable(table);
    }
}

bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        // Fields are separated by newlines and counted from 0: in "A\nB\nC", index 1 skips one
        // newline and yields B. A missing or an empty field gives false and an empty string.
        start = m_strDocStrings.find('\n', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    const size_t end = m_strDocStrings.find('\n', start);
    out = m_strDocStrings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !out.empty();
}

void CDocTemplate::SetServerInfo(UINT embeddingId, UINT inPlaceId, FrameFactory inPlaceFrame) {
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    // A second call keeps the menus and tables already loaded, but still replaces the frame
    // factory.
    if (!m_hMenuEmbedding) m_hMenuEmbedding = ::LoadMenuA(module, MAKEINTRESOURCEA(embeddingId));
    if (!m_hAccelEmbedding) m_hAccelEmbedding = ::LoadAcceleratorsA(module, MAKEINTRESOURCEA(embeddingId));
    if (!m_hMenuInPlaceServer) m_hMenuInPlaceServer = ::LoadMenuA(module, MAKEINTRESOURCEA(inPlaceId));
    if (!m_hAccelInPlaceServer)
        m_hAccelInPlaceServer = ::LoadAcceleratorsA(module, MAKEINTRESOURCEA(inPlaceId));
    m_createInPlaceFrame = std::move(inPlaceFrame);
}

void CDocTemplate::SetContainerInfo(UINT id) {
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    if (!m_hMenuInPlace) m_hMenuInPlace = ::LoadMenuA(module, MAKEINTRESOURCEA(id));
    if (!m_hAccelInPlace) m_hAccelInPlace = ::LoadAcceleratorsA(module, MAKEINTRESOURCEA(id));
}

void CDocTemplate::ReplaceEmbeddingAccelerators(HACCEL table) {
    // The template owns the table from here on and destroys it at its end. Setting the same handle
    // again must not destroy it, or the member would name a dead table.
    if (m_hAccelEmbedding && m_hAccelEmbedding != table) ::DestroyAcceleratorTable(m_hAccelEmbedding);
    m_hAccelEmbedding = table;
}

void CDocTemplate::AddDocument(CDocument* doc) {
    doc->m_pDocTemplate = this;
    m_docs.push_back(doc);
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
    doc->m_pDocTemplate = nullptr;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc) {
    // Lives on the stack and serves only while LoadFrame runs; through it the frame learns which
    // view to make and for which document.
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = this;
    context.m_createView = m_createView;
    CFrameWnd* frame = m_createFrame();
    if (!frame) return nullptr;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, nullptr, &context)) {
        // A frame whose window was never made is not deleted by its window; delete it here.
        if (!frame->m_hWnd) delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
    frame->InitialUpdateFrame(doc, makeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
    CDocument* doc = m_createDoc();
    if (!doc) return nullptr;
    AddDocument(doc);
    CFrameWnd* frame = CreateNewFrame(doc);
    if (!frame) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    // The frame already exists while the content is read, but its views get OnInitialUpdate only
    // after this has succeeded.
    const bool ok = path ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) {
        frame->DestroyWindow();
        return nullptr;
    }
    if (path) {
        doc->SetPathName(path);
    } else {
        std::string name;
        GetDocString(name, fileNewName);
        if (name.empty()) name = "Untitled";
        doc->SetTitle(name.c_str());
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

CDocument::CDocument() {
    // The file commands of every document; a derived document's update rules decide when they run.
    m_commands.On(ID_FILE_SAVE, this, &CDocument::OnFileSave);
    m_commands.On(ID_FILE_SAVE_AS, this, &CDocument::OnFileSaveAs);
}

CDocument::~CDocument() {
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
    // Views may outlive the document, so they must not keep a pointer to it.
    for (CView* view : m_views) view->m_pDocument = nullptr;
}

bool CDocument::OnCmdMsg(UINT id, CCmdUI* update) {
    if (CCmdTarget::OnCmdMsg(id, update)) return true;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, update);
}

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps the bytes as stored, with no line-end conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool CDocument::WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool CDocument::OnOpenDocument(const char* path) {
    std::vector<std::uint8_t> bytes;
    // Read before anything is cleared, so a file that cannot be opened leaves the present contents
    // alone.
    if (!ReadFileBytes(path, bytes)) {
        GetApp()->DoMessageBox("Cannot open the document " + std::string(path) + ".", MB_OK);
        return false;
    }
    DeleteContents();
    CArchive archive(std::move(bytes));
    Serialize(archive);
    if (archive.Failed()) {
        GetApp()->DoMessageBox("The document " + std::string(path) + " is damaged.", MB_OK);
        // Drops whatever Serialize had filled in before the archive failed.
        DeleteContents();
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const char* path) {
    // Built without bytes, the archive collects what Serialize writes. The file is not touched
    // until all of it is in memory.
    CArchive archive;
    Serialize(archive);
    if (!WriteFileBytes(path, archive.Bytes())) {
        GetApp()->DoMessageBox("Cannot save the document " + std::string(path) + ".", MB_OK);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::OnCloseDocument() {
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false;  // the views' destruction must not delete the document under us
    while (!m_views.empty()) {
        // The front view is fetched anew on each pass, because destroying one frame may remove
        // several views. The loop relies on every pass shortening the list.
        CView* view = m_views.front();
        CWnd* frame = view->GetParentFrame();
        if (frame && frame->m_hWnd) {
            frame->DestroyWindow();
        } else {
            view->DestroyWindow();
            // Returns at once if the view has already left the list.
            RemoveView(view);
        }
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Callers must not touch the document after OnCloseDocument, since it may be gone.
    if (m_bAutoDelete) delete this;
}

// True means that the caller may go on: nothing was changed, the save succeeded or the user chose
// No. Cancel and a failed save both give false.
bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    if (name.empty()) name = "Untitled";
    switch (GetApp()->DoMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDCANCEL: return false;
        case IDYES: return DoFileSave();
        default: return true;
    }
}

bool CDocument::DoFileSave() {
    const DWORD attributes =
        m_strPathName.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(m_strPathName.c_str());
    // With no path, a file that has disappeared or a read-only file, the null path makes DoSave
    // ask for a name.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return DoSave(nullptr);
    return DoSave(m_strPathName.c_str());
}

bool CDocument::DoSave(const char* path, bool replace) {
    std::string name = path ? path : "";
    if (name.empty()) {
        char file[MAX_PATH] = {};
        lstrcpynA(file, m_strTitle.c_str(), MAX_PATH);
        std::string filterName, filterExt;
        if (m_pDocTemplate) {
            m_pDocTemplate->GetDocString(filterName, CDocTemplate::filterName);
            m_pDocTemplate->GetDocString(filterExt, CDocTemplate::filterExt);
        }
        // The dialog wants pairs of null-terminated strings with one more null at the end: "Text"
        // and ".txt" become "Text", "*.txt" and an empty string.
        std::string filter = filterName + '\0' + "*" + filterExt + '\0' + '\0';
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = GetApp()->MessageBoxOwner();
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrFilter = filterName.empty() ? nullptr : filter.c_str();
        // The default extension goes in without its dot, so ".txt" is passed as "txt".
        ofn.lpstrDefExt = filterExt.empty() ? nullptr : filterExt.c_str() + (filterExt[0] == '.' ? 1 : 0);
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        if (!::GetSaveFileNameA(&ofn)) return false;
        name = file;
    }
    if (!OnSaveDocument(name.c_str())) return false;
    // Without replace the document keeps its old path and title, as when a copy is written.
    if (replace) SetPathName(name.c_str());
    return true;
}

bool CDocument::CanCloseFrame(CFrameWnd*) {
    return SaveModified();
}

void CDocument::SetTitle(const char* title) {
    m_strTitle = title ? title : "";
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts() {
    for (CView* view : m_views) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(view->GetParentFrame())) frame->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(const char* path, bool addToRecent) {
    char full[MAX_PATH] = {};
    if (!::GetFullPathNameA(path, MAX_PATH, full, nullptr)) lstrcpynA(full, path, MAX_PATH);
    m_strPathName = full;
    std::string title = m_strPathName;
    // The title is the part after the last separator: "C:\Docs\plan.txt" gives "plan.txt".
    const auto slash = title.find_last_of("\\/:");
    if (slash != std::string::npos) title.erase(0, slash + 1);
    SetTitle(title.c_str());
    if (addToRecent) GetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    // A view of another document, or of none, is not ours to let go of.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) return;
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_pDocument = nullptr;
    // The last view takes the document with it, so a caller must not use the document afterwards.
    // OnCloseDocument switches m_bAutoDelete off while it loops for this reason.
    if (m_views.empty() && m_bAutoDelete) {
        DeleteContents();
        delete this;
    }
}

void CDocument::UpdateAllViews(CView* sender) {
    for (CView* view : m_views) {
        // The sender is left out, as it made the change; a null sender updates all views.
        if (view != sender) view->OnUpdate(sender);
    }
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}
