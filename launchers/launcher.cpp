// TLVIEW.exe and TLCOVER.exe: start the fax viewer or the cover-page designer that lies beside
// the launcher, hand it the launcher's arguments, and return its exit code.
#include <windows.h>

#include <string>

#include "target_path.h"

#ifndef LK_LAUNCH_TARGET
#error "LK_LAUNCH_TARGET names the launcher::Target to start"
#endif

namespace {

constexpr int kFailed = 1;

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle() {
        if (m_handle) CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

int tlLauncherMain(HINSTANCE, HINSTANCE, LPSTR tail, int /*show: not passed on*/) {
    char own[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    // A full buffer means the path was cut short, and a cut path names some other file.
    if (length == 0 || length >= MAX_PATH) return kFailed;
    const auto target = launcher::TargetPath(std::string_view(own, length), launcher::LK_LAUNCH_TARGET);
    if (!target) return kFailed;

    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string command_line = tail ? tail : "";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(target->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) != TRUE) {
        return kFailed;
    }
    OwnedHandle child(process.hProcess), thread(process.hThread);
    if (WaitForSingleObject(child.Get(), INFINITE) != WAIT_OBJECT_0) return kFailed;
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(child.Get(), &exit_code)) return kFailed;
    return static_cast<int>(exit_code);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR tail, int show) {
    return tlLauncherMain(instance, previous, tail, show);
}
