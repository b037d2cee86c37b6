// The browser's application object.
#pragma once

#include "base_app.h"

class CWebApp : public CBaseApp {
public:
    CWebApp();
    bool InitInstance() override;
    void GetToolBarInfo(UINT& bitmapId, const UINT*& ids, int& count) override;
    void CreateControlBars() override;
    void RegisterServer(CDocTemplate* docTemplate, const std::string& verb) override;
    void UnregisterServer(CDocTemplate* docTemplate) override;
    void OnAppAbout();

    // Navigates the active document to the starting page (argument or "Starting Method").
    void GoToStartingPage();
    // The text that start-up would navigate to; empty for no page.
    std::string StartingUrlText() const;
};

// The host of the built-in home page.
extern const char kHomePageHost[];
