// The settings under which the tests start web.exe: on a blank page, without the set-up wizard
// and without the tip of the day, so that a test meets only the windows it opens itself.
#pragma once

#include <windows.h>

#include <string>

#include "browser_process.h"

namespace lktest {

inline void SetQuietStart() {
    constexpr DWORD kBlankPage = 2;  // the "Starting Method" choice
    const std::string settings = BrowserRegistry::AppPath() + "\\Settings";
    BrowserRegistry::SetInt(settings, "Starting Method", kBlankPage);
    BrowserRegistry::SetInt(settings, "Wizard", 0);
    BrowserRegistry::SetInt(BrowserRegistry::ProductPath() + "\\General", "TipOfTheDay", 0);
}

}  // namespace lktest
