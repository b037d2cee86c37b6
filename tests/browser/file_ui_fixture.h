// What the download-view tests share: the resource library, COM, a file type whose program
// records what it opens, files in a folder of their own, and a message pump with a time limit.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "file_ui/shell_version.h"
#include "temp_dir.h"
#include "utilities.h"

namespace lktest {

inline constexpr const char* kRecordedType = ".lkopen";
inline constexpr int kWaitMs = 15000;

// Runs the thread's messages until |done| holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline void SetClassValue(const std::string& key, const std::string& value) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

inline std::string ReadText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class FileUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResInst = LoadLibraryA((std::string(LK_BIN_DIR) + "\\RESPACK.dll").c_str());
        ASSERT_TRUE(ResInst);
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Files of the test type open with a program that writes down what it was handed.
        SetClassValue(kRecordedType, "LkOpenRecorded");
        SetClassValue("LkOpenRecorded", "Recorded Test File");
        SetClassValue("LkOpenRecorded\\shell\\open\\command",
                      "\"" + std::string(LK_PEER_DIR) + "\\open_recorder.exe\" \"%1\"");
        SetNewShell(true);
    }
    void TearDown() override {
        SetNewShell(true);
        OleUninitialize();
        FreeLibrary(ResInst);
        ResInst = nullptr;
    }
    // A file of |size| bytes in the test's folder.
    std::string MakeFile(const std::string& name, size_t size = 10) const {
        const std::string path = m_dir / name;
        WriteFileBytes(path, std::vector<std::uint8_t>(size, 'x'));
        return path;
    }
    // What the recording program wrote for |path|: the file it opened and its working folder.
    static bool WaitOpened(const std::string& path, std::string& file, std::string& folder) {
        const std::string record = path + ".opened";
        if (!PumpUntil([&] { return ReadText(record).find('\n') != std::string::npos; })) return false;
        PumpUntil([&] { return ReadText(record).size() > ReadText(record).find('\n') + 1; }, 2000);
        const std::string text = ReadText(record);
        const auto first = text.find('\n');
        file = text.substr(0, first);
        folder = text.substr(first + 1);
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
        return true;
    }

    TempDir m_dir;
};

}  // namespace lktest
