#include "surf_wizard.h"

#include "utilities.h"

namespace {
constexpr UINT kWizardBitmap = 154;
constexpr COLORREF kPanelColour = 0x808000;
constexpr UINT kFirstCategoryString = 55000;
constexpr UINT kCategoryStep = 100;
constexpr char kEndMark[] = ".";
enum SurfWizardControl : int {
    kKnowsAddress = 1075,
    kChooseFromList = 1076,
    kAddressEdit = 1089,
    kCategoryList = 1097,
    kSiteList = 1098,
};

UINT FirstSiteString(int category) {
    return kFirstCategoryString + kCategoryStep * static_cast<UINT>(category);
}

// The answers that the pages share while the sheet runs.
struct WizardState {
    bool knowsAddress = false;
    std::string address;
    int category = 1;
    std::string siteUrl;
};

class CSurfPage : public CWizardPage {
public:
    CSurfPage(UINT templateId, WizardState& state)
        : CWizardPage(kWizardBitmap, kPanelColour, templateId), m_state(state) {}

protected:
    // A double click in a list presses the sheet's Next.
    void PressNext() {
        if (m_pSheet && m_pSheet->SheetWindow())
            ::PostMessageA(m_pSheet->SheetWindow(), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    }
    WizardState& m_state;
};

class CSurfWizardWelcomePage : public CSurfPage {
public:
    explicit CSurfWizardWelcomePage(WizardState& state) : CSurfPage(kWelcomeTemplate, state) {}
};

class CSurfWizardQuestionPage : public CSurfPage {
public:
    explicit CSurfWizardQuestionPage(WizardState& state) : CSurfPage(kQuestionTemplate, state) {}
    bool OnInitDialog() override {
        CSurfPage::OnInitDialog();
        ::CheckRadioButton(m_hWnd, kKnowsAddress, kChooseFromList, kChooseFromList);
        return true;
    }
    bool OnWizardNext() override {
        m_state.knowsAddress = ::IsDlgButtonChecked(m_hWnd, kKnowsAddress) == BST_CHECKED;
        SetNextPage(m_state.knowsAddress ? kAddressTemplate : kCategoryTemplate);
        return CSurfPage::OnWizardNext();
    }
};

class CSurfWizardAddressPage : public CSurfPage {
public:
    explicit CSurfWizardAddressPage(WizardState& state) : CSurfPage(kAddressTemplate, state) {}
    void DoDataExchange(CDataExchange* dx) override {
        CSurfPage::DoDataExchange(dx);
        DDX_Text(dx, kAddressEdit, m_state.address);
    }
    bool OnWizardNext() override {
        SetNextPage(kFinishTemplate);
        return CSurfPage::OnWizardNext();
    }
};

class CSurfWizardCategoryPage : public CSurfPage {
public:
    explicit CSurfWizardCategoryPage(WizardState& state) : CSurfPage(kCategoryTemplate, state) {}
    bool OnInitDialog() override {
        CSurfPage::OnInitDialog();
        HWND list = GetDlgItem(kCategoryList);
        for (const std::string& name : SurfCategories())
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        return true;
    }
    bool OnWizardNext() override {
        const LRESULT selected = ::SendMessageA(GetDlgItem(kCategoryList), LB_GETCURSEL, 0, 0);
        m_state.category = selected == LB_ERR ? 1 : static_cast<int>(selected) + 1;
        return CSurfPage::OnWizardNext();
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kCategoryList && HIWORD(wParam) == LBN_DBLCLK) {
            PressNext();
            return true;
        }
        return CSurfPage::OnCommand(wParam, lParam);
    }
};

class CSurfWizardSitePage : public CSurfPage {
public:
    explicit CSurfWizardSitePage(WizardState& state) : CSurfPage(kSiteTemplate, state) {}
    bool OnSetActive() override {
        HWND list = GetDlgItem(kSiteList);
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        m_sites = SurfSites(m_state.category);
        for (const SurfSite& site : m_sites)
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(site.name.c_str()));
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        return CSurfPage::OnSetActive();
    }
    bool OnWizardNext() override {
        const LRESULT selected = ::SendMessageA(GetDlgItem(kSiteList), LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR && static_cast<size_t>(selected) < m_sites.size())
            m_state.siteUrl = m_sites[static_cast<size_t>(selected)].url;
        return CSurfPage::OnWizardNext();
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kSiteList && HIWORD(wParam) == LBN_DBLCLK) {
            PressNext();
            return true;
        }
        return CSurfPage::OnCommand(wParam, lParam);
    }

private:
    std::vector<SurfSite> m_sites;
};

class CSurfWizardFinishPage : public CSurfPage {
public:
    explicit CSurfWizardFinishPage(WizardState& state) : CSurfPage(kFinishTemplate, state) {}
};

// The six pages and their shared answers, alive for one run of the sheet.
class CSurfWizard : public CSurfWizardPages {
public:
    CSurfWizard()
        : m_welcome(m_state),
          m_question(m_state),
          m_address(m_state),
          m_category(m_state),
          m_site(m_state),
          m_finish(m_state) {}
    void AddTo(CWizardSheet& sheet) {
        for (CWizardPage* page : std::initializer_list<CWizardPage*>{&m_welcome, &m_question, &m_address,
                                                                     &m_category, &m_site, &m_finish})
            sheet.AddPage(page);
    }
    SurfWizardAnswers Answers() const override {
        return SurfWizardAnswers{m_state.knowsAddress, m_state.address, m_state.siteUrl};
    }

private:
    WizardState m_state;
    CSurfWizardWelcomePage m_welcome;
    CSurfWizardQuestionPage m_question;
    CSurfWizardAddressPage m_address;
    CSurfWizardCategoryPage m_category;
    CSurfWizardSitePage m_site;
    CSurfWizardFinishPage m_finish;
};
}  // namespace

std::vector<std::string> SurfCategories() {
    std::vector<std::string> names;
    for (UINT id = kFirstCategoryString;; ++id) {
        std::string name = LoadAppString(id);
        if (name.empty() || name == kEndMark) break;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<SurfSite> SurfSites(int category) {
    std::vector<SurfSite> sites;
    const UINT first = FirstSiteString(category);
    for (UINT id = first;; id += 2) {
        std::string name = LoadAppString(id);
        if (name.empty() || name == kEndMark) break;
        sites.push_back(SurfSite{std::move(name), LoadAppString(id + 1)});
    }
    return sites;
}

bool SurfWizardAvailable() {
    return true;
}

std::unique_ptr<CSurfWizardPages> AddSurfWizardPages(CWizardSheet& sheet) {
    auto wizard = std::make_unique<CSurfWizard>();
    wizard->AddTo(sheet);
    return wizard;
}
