// The browser document's base: the status channel, the save rules of a page, the stored record,
// and the behaviour of an embedded page.
#pragma once

#include <windows.h>

#include <string>

#include "core/page_record.h"
#include "framework/ole.h"

class CToolBarArray;

// The "keep" values of the status channel.
constexpr int kKeep = -1;
extern const char kKeepText[];

class COleBaseDoc : public COleServerDoc {
public:
    COleBaseDoc();
    ~COleBaseDoc() override;

    void SetStatus(int animation, int argument, const std::string& text, int position, int range);
    void SetAnimation(int animation, int argument) {
        SetStatus(animation, argument, kKeepText, kKeep, kKeep);
    }
    void SetStatusText(const std::string& text) { SetStatus(kKeep, 0, text, kKeep, kKeep); }
    void SetProgress(int position, int range) { SetStatus(kKeep, 0, kKeepText, position, range); }
    void ShowOverlayIcon(int number);
    void UpdateFrame();
    void SetPageModified(int how);
    const std::string& GetStatusText() const { return m_strLastStatus; }

    void SetExtent(int width, int height) {
        m_nExtentWidth = width;
        m_nExtentHeight = height;
    }
    SIZE GetExtent() const { return SIZE{m_nExtentWidth, m_nExtentHeight}; }
    CView* GetActiveView() const;
    CToolBarArray* GetToolBarArray() const;

    void SetTitle(const char* title) override;
    void SetPathName(const char* path, bool addToRecent = true) override;
    void Serialize(CArchive& archive) override;
    bool OnOpenDocument(const char* path) override;
    bool OnSaveDocument(const char* path) override;
    bool SaveModified() override;
    bool DoSave(const char* path, bool replace = true) override;
    COleServerItem* OnGetEmbeddedItem() override;
    void OnSetHostNames(const char*, const char*) override {}
    void OnShowDocument(bool show) override;

    virtual void Reload() {}
    virtual void StopTransfers() {}
    virtual int DoNewPage(HWND) { return 1; }
    virtual bool HasUrl() const { return false; }
    virtual void GetPageTitle(std::string&) const {}
    virtual void GetUrlText(std::string&) const {}
    virtual void GetUrlHost(std::string&) const {}
    virtual int GetActiveViewIndex() const;

    bool EnsurePageOnShow();
    void ReloadOnceOnShow();
    void StopOnHide();

    const PageRecord& Record() const { return m_record; }

protected:
    bool CoreSaveRule();
    // The commands of every browser document: the About text, the bars, Ping Site, the download
    // folder, the upgrade program and the two help items.
    void BindBaseCommands();
    void OnUpdateAbout(CCmdUI* ui);
    void OnViewBars();
    void OnUpdateViewBars(CCmdUI* ui);
    void OnPingSite();
    void OnOpenDownloadFolder();
    void OnUpgrade();
    void OnNoAction() {}
    // Send: the page's record as an attachment, through the system's mail library.
    void BindMailCommands();
    void OnFileSendMail();
    void OnUpdateFileSendMail(CCmdUI* ui);

    int m_nLastPosition = 0;
    int m_nLastRange = 0;
    int m_nLastAnimation = 3;
    std::string m_strLastStatus;
    int m_nExtentWidth = 6000;
    int m_nExtentHeight = 6000;
    int m_bReloadedOnShow = 0;
    struct StatusMap {
        HANDLE mapping;
        void* view;
    };
    StatusMap* m_pStatusMap = nullptr;
    std::string m_strStatusMapName;
    int m_bPageChanged = 0;
    int m_bAlwaysAsk = 1;
    PageRecord m_record;
};

// The full path of a program in the program's own, the Windows or the system folder, in that
// order; empty when none has it. The current folder is never searched.
std::string FindKnownProgram(const std::string& name);

// The in-place percentage of a position within a range, safe for any 32-bit values.
int ProgressPercent(int position, int range);
// A range above 32000 is scaled, with its position, so that it fits the progress control.
void FitProgressRange(int& position, int& range);
