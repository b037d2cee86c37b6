#include "ole_base_doc.h"

#include <cstdint>
#include <cstring>

#include "base_app.h"
#include "base_frame.h"
#include "core/path_names.h"
#include "file_dialog/file_dialog.h"
#include "ole_base_frame.h"
#include "resource_ids.h"
#include "respack_ids.h"
#include "site_folio.h"
#include "status_bar/status_bar.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"

const char kKeepText[] = "\x01";

namespace {
constexpr int kProgressLimit = 32000;
constexpr size_t kMaxTitle = 200;
constexpr DWORD kSaveDialogFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
constexpr HRESULT kOleObjInvalidVerb = OLEOBJ_S_INVALIDVERB;
}  // namespace

int ProgressPercent(int position, int range) {
    if (range == 0) return 0;
    return static_cast<int>(static_cast<std::int64_t>(position) * 100 / range);
}

void FitProgressRange(int& position, int& range) {
    if (range <= kProgressLimit) return;
    const int factor = range / kProgressLimit;
    range /= factor;
    position /= factor;
}

COleBaseDoc::COleBaseDoc() {
    BindBaseCommands();
    BindMailCommands();
}

COleBaseDoc::~COleBaseDoc() {
    if (m_pStatusMap) {
        if (m_pStatusMap->view) ::UnmapViewOfFile(m_pStatusMap->view);
        if (m_pStatusMap->mapping) ::CloseHandle(m_pStatusMap->mapping);
        delete m_pStatusMap;
    }
}

void COleBaseDoc::SetStatus(int animation, int argument, const std::string& text, int position, int range) {
    if (position == kKeep) position = m_nLastPosition;
    if (range == kKeep) range = m_nLastRange;
    if (animation == kKeep) animation = m_nLastAnimation;
    std::string shown = text == kKeepText ? m_strLastStatus : text;
    m_nLastPosition = position;
    m_nLastRange = range;
    m_nLastAnimation = animation;
    m_strLastStatus = shown;
    if (shown.empty()) shown = LoadAppString(IDS_IDLE_MESSAGE);

    if (!IsInPlaceActive()) {
        FitProgressRange(position, range);
        CFrameWnd* frame = GetActiveFrame();
        if (!frame) return;
        frame->SetMessageText(shown);
        if (auto* base = dynamic_cast<CBaseFrame*>(frame)) {
            CPXStatusBar& bar = base->StatusBar();
            bar.SetText(shown);
            bar.SetRange(0, range);
            bar.SetPos(position);
            bar.SetAnimation(animation, argument);
        }
        return;
    }
    if (!m_pStatusMap) {
        char name[64];
        wsprintfA(name, "__VorlaneIpStatusMap%08X__", ::GetCurrentProcessId());
        m_strStatusMapName = name;
        m_pStatusMap = new StatusMap{
            ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name), nullptr};
        if (m_pStatusMap->mapping)
            m_pStatusMap->view = ::MapViewOfFile(m_pStatusMap->mapping, FILE_MAP_WRITE, 0, 0, 8);
    }
    if (m_pStatusMap->view) {
        const std::int32_t values[2] = {animation, argument};
        std::memcpy(m_pStatusMap->view, values, sizeof values);
    }
    if (range != 0) shown += " " + std::to_string(ProgressPercent(position, range)) + "%";
    // Each text is asked for the frame anew: the container may end the activation in between.
    if (CFrameWnd* frame = GetInPlaceFrame()) frame->SetMessageText("~~~F" + m_strStatusMapName);
    if (CFrameWnd* frame = GetInPlaceFrame()) frame->SetMessageText(shown);
}

void COleBaseDoc::ShowOverlayIcon(int number) {
    if (IsInPlaceActive()) return;
    if (auto* frame = dynamic_cast<CBaseFrame*>(GetActiveFrame()))
        frame->StatusBar().ShowAVIOverlayIcon(number);
}

void COleBaseDoc::UpdateFrame() {
    if (IsInPlaceActive()) return;
    if (auto* frame = dynamic_cast<CBaseFrame*>(GetActiveFrame())) ::UpdateWindow(frame->StatusBar().m_hWnd);
}

void COleBaseDoc::SetPageModified(int how) {
    switch (how) {
        case 0:
            m_bPageChanged = 0;
            SetModifiedFlag(false);
            break;
        case 1:
            m_bPageChanged = 1;
            SetModifiedFlag(true);
            break;
        case 2: SetModifiedFlag(true); break;
        default: break;
    }
}

CView* COleBaseDoc::GetActiveView() const {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? frame->GetActiveView() : nullptr;
}

CToolBarArray* COleBaseDoc::GetToolBarArray() const {
    CBaseApp* app = GetBaseApp();
    if (IsInPlaceActive() && app) return app->m_pToolBarArray;
    auto* frame = dynamic_cast<CBaseFrame*>(GetActiveFrame());
    return frame ? &frame->ToolBars() : nullptr;
}

int COleBaseDoc::GetActiveViewIndex() const {
    return ::GetActiveViewIndex();
}

void COleBaseDoc::SetTitle(const char*) {
    std::string title;
    if (HasUrl()) {
        GetPageTitle(title);
        std::string path = GetPathName();
        size_t cut = path.rfind('\\');
        if (cut == std::string::npos) cut = path.rfind(':');
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
        const size_t slash = path.rfind('\\');
        const std::string folder = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!folder.empty())
            title = FormatResMessage(ResInst, IDS_TITLE_IN_FOLDER, title.c_str(), folder.c_str());
    } else {
        std::string typeName;
        if (GetDocTemplate()) GetDocTemplate()->GetDocString(typeName, CDocTemplate::regFileTypeName);
        title = FormatResMessage(ResInst, IDS_TITLE_NO_PAGE, typeName.c_str());
    }
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    CDocument::SetTitle(title.c_str());
}

void COleBaseDoc::SetPathName(const char* path, bool addToRecent) {
    std::string lower = path ? path : "";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string ending = LoadResString(ResInst, IDS_TEMPORARY_ENDING);
    const size_t at = ending.empty() ? std::string::npos : lower.find(ending);
    if (at != std::string::npos && lower.size() >= 4 && at == lower.size() - 4) addToRecent = false;
    CDocument::SetPathName(path, addToRecent);
}

void COleBaseDoc::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        m_record.valueA = 0;
        m_record.valueB = 0;
        GetUrlText(m_record.url);
        GetUrlHost(m_record.host);
        GetPageTitle(m_record.title);
        WritePageRecord(archive, m_record);
        return;
    }
    auto record = ReadPageRecord(archive);
    if (!record) {
        archive.SetFailed();
        return;
    }
    m_record = std::move(*record);
}

bool COleBaseDoc::OnOpenDocument(const char* path) {
    return COleServerDoc::OnOpenDocument(path);
}
bool COleBaseDoc::OnSaveDocument(const char* path) {
    return COleServerDoc::OnSaveDocument(path);
}

bool COleBaseDoc::CoreSaveRule() {
    if (IsEmbedded() && !IsInPlaceActive()) {
        NotifyChanged();
        SaveEmbedding();
        return true;
    }
    // Inside a message sent by another process, an embedded item whose object reports an error
    // other than "not running" refuses the close.
    if (::InSendMessage()) {
        for (const COleClientItem* item : EmbeddedItems()) {
            const HRESULT state = item->GetLastStatus();
            if (FAILED(state) && state != OLE_E_NOTRUNNING) {
                GetApp()->DoMessageBox(LoadResString(ResInst, IDS_OBJECT_ERROR), MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
        }
    }
    return COleServerDoc::SaveModified();
}

bool COleBaseDoc::SaveModified() {
    if (!IsModified() || m_bPageChanged || m_bAlwaysAsk) {
        const bool ok = CoreSaveRule();
        if (ok) m_bPageChanged = 0;
        return ok;
    }
    if (!HasUrl()) return true;
    if (IsEmbedded()) {
        if (!IsInPlaceActive()) {
            NotifyChanged();
            SaveEmbedding();
        }
        return true;
    }
    const DWORD attributes =
        GetPathName().empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(GetPathName().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
        const bool ok = CoreSaveRule();
        if (ok) m_bPageChanged = 0;
        return ok;
    }
    return DoFileSave();
}

bool COleBaseDoc::DoSave(const char* path, bool replace) {
    std::string name = path ? path : "";
    if (name.empty()) {
        name = GetPathName();
        if (replace && name.empty()) {
            std::string extension;
            if (GetDocTemplate()) GetDocTemplate()->GetDocString(extension, CDocTemplate::filterExt);
            name = MakeValidFileName(GetTitle()) + extension;
        }
        if (!PromptSaveFileName(name, replace ? kPromptSave : kPromptSaveCopy, kSaveDialogFlags, false,
                                GetDocTemplate())) {
            return false;
        }
    }
    if (!COleServerDoc::DoSave(name.c_str(), replace)) return false;
    NotifySiteFolioOfSave(name, this);
    m_bPageChanged = 0;
    return true;
}

COleServerItem* COleBaseDoc::OnGetEmbeddedItem() {
    return new COleBaseSrvrItem(this);
}

void COleBaseDoc::OnShowDocument(bool show) {
    if (show && !EnsurePageOnShow()) return;
    COleServerDoc::OnShowDocument(show);
    if (show) {
        ReloadOnceOnShow();
        SetTitle(nullptr);
    }
}

bool COleBaseDoc::EnsurePageOnShow() {
    if (HasUrl()) return true;
    // A new embedded object asks for its page; the server ends once the page is in the container.
    const int chosen = DoNewPage(GetContainerSiteWindow());
    if (CFrameWnd* frame = GetActiveFrame()) frame->PostMessage(WM_COMMAND, ID_APP_EXIT);
    // A success code, but the one containers expect when no object came of it.
    if (!chosen) ThrowOleError(kOleObjInvalidVerb);
    return false;
}

void COleBaseDoc::ReloadOnceOnShow() {
    CFrameWnd* frame = GetActiveFrame();
    if (!frame || !frame->IsWindowVisible() || m_bReloadedOnShow) return;
    SetTitle(nullptr);
    Reload();
    m_bReloadedOnShow = 1;
    SetTitle(nullptr);
}

void COleBaseDoc::StopOnHide() {
    if (!m_bReloadedOnShow) return;
    StopTransfers();
    m_bReloadedOnShow = 0;
}
