// Dockable bars of a frame: button tool bars, the animation bar and combo (URL) bars, with their
// saved layout and an options page.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/docview.h"

enum class BarKind { Buttons = 1, Animation = 2, Combo = 3 };

class CBarBase : public CControlBar {
public:
    virtual BarKind Kind() const = 0;
    std::string m_strName;
};

class ZRToolBar : public CBarBase {
public:
    bool Create(CFrameWnd* frame, HIMAGELIST images, const std::vector<UINT>& imageIds,
                const std::vector<UINT>& buttons);
    BarKind Kind() const override { return BarKind::Buttons; }
    int CalcHeight(int width) override;
    void OnUpdateCmdUI(CFrameWnd* target) override;
    const std::vector<UINT>& Buttons() const { return m_buttons; }
    // Whether the button of the command is enabled, as the last update pass left it.
    bool IsButtonEnabled(UINT id) const;
    // Appends a button (a separator for 0) and removes the last button of a command.
    void AppendButton(UINT id, int image);
    void RemoveButton(UINT id);

private:
    std::vector<UINT> m_buttons;
};

class CAnimationBar : public CBarBase {
public:
    CAnimationBar();
    bool Create(CFrameWnd* frame, const std::vector<UINT>& frames);
    BarKind Kind() const override { return BarKind::Animation; }
    int CalcHeight(int width) override;
    int FixedWidth() const override;
    void OnUpdateCmdUI(CFrameWnd*) override {}
    void SetAnimating(bool on);
    const std::vector<UINT>& Frames() const { return m_frames; }

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    std::vector<UINT> m_frames;
    CBitmap m_strip;
    int m_nFrameSize = 0;
    int m_nFrameCount = 1;
    int m_nFrame = 0;
    bool m_bAnimating = false;
};

class CUrlComboBar : public CBarBase {
public:
    using EnteredCallback = std::function<int(void* context, const std::string& text)>;
    using CancelledCallback = std::function<void(void* context)>;

    CUrlComboBar();
    bool Create(CFrameWnd* frame, const std::string& label, int widthChars);
    BarKind Kind() const override { return BarKind::Combo; }
    int CalcHeight(int width) override;
    void OnUpdateCmdUI(CFrameWnd*) override {}

    void SetCallbacks(EnteredCallback entered, CancelledCallback cancelled, void* context);
    void SetText(const std::string& text);
    std::string GetText() const;
    void SetItems(const std::vector<std::string>& items);
    HWND ComboWindow() const { return m_combo; }
    const std::string& Label() const { return m_strLabel; }
    int WidthChars() const { return m_nWidthChars; }

    void FireEntered();
    void FireCancelled();

private:
    LRESULT OnSize(WPARAM, LPARAM);
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    class CEnterEdit;
    std::unique_ptr<CEnterEdit> m_edit;
    HWND m_label = nullptr;
    HWND m_combo = nullptr;
    std::string m_strLabel;
    int m_nWidthChars = 0;
    EnteredCallback m_entered;
    CancelledCallback m_cancelled;
    void* m_pContext = nullptr;
};

class CToolBarArray {
public:
    CToolBarArray();
    ~CToolBarArray();
    CToolBarArray(const CToolBarArray&) = delete;
    CToolBarArray& operator=(const CToolBarArray&) = delete;

    // The button images (bitmap resource of the program) and the command of each image.
    bool Create(CFrameWnd* frame, UINT bitmapId, const UINT* imageIds, int imageCount, const char* name);
    int AddToolBar(const std::string& name, const UINT* ids, int count);
    int AddAniBar(const UINT* frames, int count, const std::string& name);
    int AddComboBar(const std::string& label, const std::string& name, int widthChars);
    CBarBase* GetToolBar(int index) const;
    int Count() const { return static_cast<int>(m_bars.size()); }
    CAnimationBar* FindAniBar() const;
    CUrlComboBar* FindComboBar() const;

    // Saved layout, under the application's profile key "Toolbars".
    bool Load();
    void Save() const;
    void PlaceBars();
    void MoveBars();
    // The Previous Page and Next Page buttons on the first button bar, where it lacks them, and
    // their removal again.
    void AddNextBack();
    void DelNextBack();
    void Destroy();
    bool GetToolTipText(UINT id, std::string& text) const;

    // The options page: a check box for each bar and one for the tool tips.
    HPROPSHEETPAGE CreateOptionsPage();
    void ShowBar(int index, bool show);
    bool ShowToolTips() const { return m_bToolTips; }
    void SetShowToolTips(bool on);

private:
    std::unique_ptr<ZRToolBar> MakeToolBar(const std::vector<UINT>& ids);
    static INT_PTR CALLBACK OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    CFrameWnd* m_pFrame = nullptr;
    HIMAGELIST m_images = nullptr;
    std::vector<UINT> m_imageIds;
    std::vector<std::unique_ptr<CBarBase>> m_bars;
    bool m_bToolTips = true;
    std::vector<BYTE> m_pageTemplate;
    std::vector<UINT> m_nextBackAdded;
};
