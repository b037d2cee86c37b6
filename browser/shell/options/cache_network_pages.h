// The Caching and Network pages of the options sheet: the disk cache's size, clearing and checks,
// and the starting page, the HTTP proxy and the two security warnings.
#pragma once

#include <windows.h>

#include <string>

#include "dialog_kit.h"

// Values of the pages' radio groups, in the order of their buttons on the page.
enum class CacheModeChoice : int { None = 0, Text = 1, TextAndImages = 2 };
enum class CacheExpiryChoice : int { Never = 0, After = 1, EverySession = 2 };
enum class StartingMethodChoice : int { HomePage = 0, LastPage = 1, BlankPage = 2, Url = 3 };

struct CacheValues {
    int size = 25;
    int expiryTime = 0;
    int mode = 0;
    int expiry = 0;
    int verification = 0;
};

// The days of "After": a number from 1 to 999.
bool IsValidExpiryDays(int days);

class CCachingPage : public CPropPage {
public:
    CCachingPage();
    void DoDataExchange(CDataExchange* dx) override;
    bool OnInitDialog() override;
    void OnApply() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    const CacheValues& Values() const { return m_values; }

private:
    LRESULT OnHScroll(WPARAM, LPARAM);
    void OnClearNow();
    void ShowSize();
    void EnableDays(bool on);

    CacheValues m_values;
};

struct NetworkValues {
    std::string proxyServer;
    int proxyPort = 0;
    int startingMethod = 0;
    std::string startingUrl;
    int warnSends = 1;
    int warnReceives = 0;
};

class CNetworkPage : public CPropPage {
public:
    CNetworkPage();
    void DoDataExchange(CDataExchange* dx) override;
    bool OnInitDialog() override;
    void OnApply() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnProxyEnabled();
    void OnStartingMethod();
    void OnCurrentPage();
    void SetProxyEditsReadOnly(bool readOnly);

    NetworkValues m_values;
    int m_nProxyEnabled = 0;
};
