// The window's back/forward list, the stored history list, and the New Page dialog and command.
#include "history.h"

#include <cstring>
#include <string>
#include <vector>

#include "base_app.h"
#include "core/history_list.h"
#include "dialog_kit.h"
#include "forthcoming.h"
#include "net/visited_list.h"
#include "resource_ids.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_doc.h"

namespace {

constexpr const char kHistorySection[] = "History List";
constexpr HelpIdPair kNewPageHelpIds[] = {{IDC_NEW_PAGE_URL, 52160}, {IDC_NEW_PAGE_WIZARD, 52159}, {0, 0}};
constexpr INT_PTR kWizardFinished = 1;

// Lets a null text pass as empty, since a std::string must not be built from a null pointer.
std::string Text(const char* text) {
    return text ? text : "";
}

// Handed to the back/forward list as its test for two addresses being the same.
bool SameResource(const std::string& a, const std::string& b) {
    return CUrl(a).IsSameResource(CUrl(b)) != 0;
}

// The profile section of the stored list, opened once for a whole read or rewrite.
class HistorySection {
public:
    explicit HistorySection(const CWinApp& app) {
        const std::string path = app.GetAppKeyPath() + "\\" + kHistorySection;
        // Creates the key if it is missing, so a first run sees an empty list. After a failure the
        // key stays null: Get then returns empty texts and Set does nothing.
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                              nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~HistorySection() {
        if (m_key) ::RegCloseKey(m_key);
    }
    HistorySection(const HistorySection&) = delete;
    HistorySection& operator=(const HistorySection&) = delete;

    // Returns empty for a missing value, one that is not REG_SZ, or one longer than the buffer.
    std::string Get(const std::string& name) const {
        if (!m_key) return {};
        char text[kMaxValue] = {};
        // One byte is held back so that the text stays terminated even if the stored value has no
        // terminator.
        DWORD type = 0, size = sizeof text - 1;
        if (::RegQueryValueExA(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return {};
        }
        // The returned size normally counts the terminator: "abc" comes back as 4 bytes, and
        // strnlen makes it 3 characters.
        return std::string(text, ::strnlen(text, size));
    }
    // Values that cannot be written are not reported.
    void Set(const std::string& name, const std::string& value) const {
        if (m_key)
            ::RegSetValueExA(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    }
    std::vector<stored_history::Entry> ReadAll() const {
        return stored_history::Read([this](const std::string& name) { return Get(name); });
    }

private:
    static constexpr DWORD kMaxValue = 4096;
    HKEY m_key = nullptr;
};

void FillComboBar(CUrlComboBar* combo, const std::vector<stored_history::Entry>& entries) {
    if (!combo) return;
    std::vector<std::string> urls;
    urls.reserve(entries.size());
    for (const auto& entry : entries) urls.push_back(entry.url);
    combo->SetItems(urls);
}

}  // namespace

CNewPageDialog::CNewPageDialog(CWnd* parent) : CHelpDialog(IDD_NEW_PAGE, parent) {
    m_help.SetHelpIds(kNewPageHelpIds);
    m_commands.On(IDC_NEW_PAGE_WIZARD, this, &CNewPageDialog::OnWizard);
}

void CNewPageDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_NEW_PAGE_URL, m_strUrl);
}

// Fills the list straight from the registry and preselects its first entry. The wizard button is
// disabled when the wizard cannot run.
bool CNewPageDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    HWND combo = GetDlgItem(IDC_NEW_PAGE_URL);
    if (!combo) return true;
    if (CBaseApp* app = GetBaseApp()) {
        for (const auto& entry : HistorySection(*app).ReadAll())
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.url.c_str()));
    }
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, -1));
    if (!SurfWizardAvailable()) ::EnableWindow(GetDlgItem(IDC_NEW_PAGE_WIZARD), FALSE);
    return true;
}

void CNewPageDialog::OnWizard() {
    // The button's own id as the result lets DoNewPage tell this ending from OK and Cancel.
    EndDialog(IDC_NEW_PAGE_WIZARD);
}

// The scroll position handed over is read now, while the view still shows the page being left.
void CWebDoc::PushHistory(const CUrl& url) {
    m_backForward.Push(Text(url.GetText()), ViewScrollY(), SameResource);
    UpdateHistoryList(Text(url.GetText()));
}

void CWebDoc::GoToHistoryEntry(const BackForwardList::Step& step) {
    auto url = std::make_unique<CUrl>(step.url);
    // An entry that no longer parses is passed over; the list has moved all the same.
    if (!url->IsValid()) return;
    // The flag and the position must be in place before Navigate starts.
    m_bHistoryMove = 1;
    m_nRestorePosition = step.position;
    Navigate(std::move(url), false, std::string(), false);
    UpdateHistoryList(step.url);
}

void CWebDoc::OnGoNextPage() {
    // An empty step means there is nowhere to go, and the command does nothing.
    if (const auto step = m_backForward.StepNext(ViewScrollY())) GoToHistoryEntry(*step);
}

void CWebDoc::OnGoPreviousPage() {
    if (const auto step = m_backForward.StepPrevious(ViewScrollY(), m_pHelperObject != nullptr))
        GoToHistoryEntry(*step);
}

// An empty address only refills the address bar from the stored list. Any other is put on top of
// that list, written back and shown in the bar.
void CWebDoc::UpdateHistoryList(std::string url) {
    CBaseApp* app = GetBaseApp();
    if (!app) return;
    CUrlComboBar* combo = app->GetUrlComboBar();
    const HistorySection section(*app);
    const std::vector<stored_history::Entry> stored = section.ReadAll();
    if (url.empty()) {
        FillComboBar(combo, stored);
        return;
    }
    // An ftp password never reaches the stored list.
    url = StripFtpPassword(url);
    std::string title;
    GetPageTitle(title);
    const auto entries = stored_history::PutOnTop(stored, url, title);
    // Every entry is rewritten, since a new top entry can shift the index of the others. Address
    // and title of one entry share the same index.
    for (size_t n = 0; n < entries.size(); ++n) {
        const int index = static_cast<int>(n);
        section.Set(stored_history::UrlName(index), entries[n].url);
        section.Set(stored_history::TitleName(index), entries[n].title);
    }
    // Must be read before the refill and the selection below, which replace the text in the bar.
    const std::string typed = combo && combo->ComboWindow() ? combo->GetText() : std::string();
    FillComboBar(combo, entries);
    if (combo && combo->ComboWindow()) {
        ::SendMessageA(combo->ComboWindow(), CB_SETCURSEL, 0, 0);
        if (!typed.empty() && typed != m_strAddressTaken) combo->SetText(typed);
    }
    // Set last, because the comparison above needs the previous address. It holds the form without
    // the ftp password.
    m_strAddressTaken = url;
}

// Returns 0 to ask the caller for another round, which then shows the New Page dialog, and 1 when
// the matter is closed. A 1 with an empty address means the wizard was cancelled or gave no
// address.
int CWebDoc::RunSurfWizard(std::string& url, HWND parent) {
    url.clear();
    // A null or unknown handle, or a window that is no frame, leaves this null, and the active
    // frame becomes the owner.
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(parent));
    CWizardSheet sheet(frame ? frame : GetActiveFrame());
    // Held until the end of the function, because the answers are read from the pages after the
    // sheet has closed.
    std::unique_ptr<CSurfWizardPages> pages = AddSurfWizardPages(sheet);
    if (!pages || sheet.DoModal() != kWizardFinished) return 1;
    // Finishing with "don't show the wizard" ticked stored "Wizard" = 0: the New Page dialog
    // follows instead of nothing at all.
    if (CBaseApp* app = GetBaseApp(); app && app->GetProfileInt("Settings", "Wizard", 1) == 0) return 0;
    const SurfWizardAnswers answers = pages->Answers();
    url = answers.knowsAddress ? answers.address : answers.siteUrl;
    return 1;
}

void CWebDoc::OnFileNew() {
    CFrameWnd* frame = GetActiveFrame();
    DoNewPage(frame ? frame->m_hWnd : nullptr);
}

// Returns 1 once navigation to the new address has been started, and 0 when the user cancels,
// gives nothing or an invalid address, or the current page may not be left.
int CWebDoc::DoNewPage(HWND parent) {
    CBaseApp* app = GetBaseApp();
    std::string text;
    // Wizard and dialog can lead to each other. With "Wizard" at 1 the wizard runs first; if it
    // ends by storing 0, the next round reads that 0 and opens the dialog, whose button can start
    // the wizard again.
    for (;;) {
        text.clear();
        bool wizard = app && app->GetProfileInt("Settings", "Wizard", 1) != 0;
        // Without its pages the wizard cannot run; the dialog stands in for it.
        if (wizard && !SurfWizardAvailable()) wizard = false;
        if (!wizard) {
            CNewPageDialog dialog(CWnd::FromHandlePermanent(parent));
            const INT_PTR result = dialog.DoModal();
            if (result == IDOK) text = dialog.m_strUrl;
            // Here the wizard runs by request, whatever the stored setting says.
            wizard = result == IDC_NEW_PAGE_WIZARD && SurfWizardAvailable();
        }
        if (!wizard) break;
        if (RunSurfWizard(text, parent) != 0) break;
    }
    // Cancelling either window ends here, as does an empty address.
    if (text.empty()) return 0;
    auto url = std::make_unique<CUrl>(text);
    if (!url->IsValid()) {
        GetApp()->DoMessageBox(LoadAppString(IDS_INVALID_URL), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SetPageModified(0);
    // As for a typed address: the shown page stays until the new one replaces it.
    if (!SaveModified()) return 0;
    // Remembered form values are dropped only now, so a cancelled or invalid request has left them
    // alone.
    g_formStateStore.Clear();
    // Fetched again even when it names the page shown, as a typed or chosen address always is.
    Navigate(std::move(url), false, std::string(), false, true);
    SetPageModified(1);
    RefreshTitle();
    return 1;
}
