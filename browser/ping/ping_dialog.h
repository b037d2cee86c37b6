// Ping Site: one echo request a second to a host, with the last and the average round-trip time,
// in a small modal dialog. The requests run on a worker thread; the dialog draws what it posts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dialog_kit.h"
#include "framework/dialog.h"

// The block that the dialog and its worker share. Its size and field places are fixed.
struct PingBlock {
    char host[256];
    volatile LONG run;
    volatile LONG restart;
    volatile LONG state;
    unsigned char reply[28];
};
static_assert(sizeof(PingBlock) == 296);
static_assert(offsetof(PingBlock, run) == 256);
static_assert(offsetof(PingBlock, restart) == 260);
static_assert(offsetof(PingBlock, state) == 264);
static_assert(offsetof(PingBlock, reply) == 268);

// What the display shows next.
enum class PingState : int {
    None = 0,
    LookingUp = 1,
    HostNotFound = 2,
    HostFound = 3,
    Reply = 4,
    NoReply = 5,
    DottedAddress = 6,
};

struct PingShared;

class CPingDialog : public CHelpDialog {
public:
    // With hostEntry set the dialog starts empty and waits for the user to type a host.
    CPingDialog(CWnd* parent, const std::string& host, bool hostEntry);
    ~CPingDialog() override;

    // Whether the shared block and the events could be made.
    bool IsUsable() const;
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnStart();
    // Shows one state the worker reached; runs on the interface thread.
    void UpdateDisplay(PingState state, DWORD roundTripMs);

private:
    LRESULT OnPingState(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    void SetTitleFor(const std::string& host);
    void RunAnimation();
    void StopAnimation(bool rewind);

    std::string m_strHost;
    bool m_bHostEntry;
    bool m_bWaitingForFirstStart = true;
    std::shared_ptr<PingShared> m_shared;
    CAviControl m_animation;
    bool m_bAnimating = false;
    unsigned m_nReplies = 0;
    std::uint64_t m_nSumMs = 0;
    // Counts the starts, so that a state of an earlier host that is still on its way is dropped.
    WORD m_nGeneration = 0;
};

// The worker thread; it owns a share of the dialog's block and events, so it may outlive the dialog.
DWORD WINAPI PingWorker(void* shared);

// Runs Ping Site. Without the ICMP library it says so and returns the library's load status;
// otherwise it returns 1 once the dialog is closed.
int RunPingDialog(HWND parent, const std::string& host, bool hostEntry);
// The callers that name a host ping it at once; an empty host lets the user type one.
int RunPingDialog(const std::string& host);
