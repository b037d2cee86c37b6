// The text on the clipboard, for tests that copy from the program under test.
#pragma once

#include <windows.h>

#include <string>

namespace lktest {

// The clipboard's text (CF_TEXT); empty when it holds none or cannot be opened.
inline std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) text = bytes;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

}  // namespace lktest
