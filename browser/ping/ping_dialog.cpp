/*
 * Runs the ping dialog on the interface thread and the lookups and echoes on a worker thread. Both
 * hold a share of one PingShared, whose block carries the host and the run and restart flags. The
 * dialog fills it, starts the worker and waits for "ready"; the worker then waits for "go",
 * resolves the host and pings until it is told to stop or restart. Each result comes back as a
 * posted message stamped with a generation number, and the dialog drops those of an earlier start.
 * Cancelling only sets flags, so the window closes without waiting for a blocked worker.
 */
#include "ping_dialog.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/docview.h"
#include "handles.h"
#include "icmp_library.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {
constexpr DWORD kBlockSize = sizeof(PingBlock);
// One less than the array, so that the terminating zero has room: 255 characters in 256 bytes.
constexpr size_t kHostFieldChars = sizeof(PingBlock::host) - 1;
constexpr int kTypedHostChars = 254;
constexpr DWORD kCycleMs = 1000;
constexpr DWORD kEchoTimeoutMs = 5000;
constexpr char kEchoText[] = "01234567890123456789012345678901234567890";
// Only the first 30 of the text's 41 characters are sent.
constexpr WORD kEchoBytes = 30;
constexpr DWORD kReplyBufferBytes = 1024;
// Places of the status and the round-trip time in the first reply record, which Ping reads as
// plain bytes.
constexpr size_t kReplyStatusOffset = 4;
constexpr size_t kReplyTimeOffset = 8;
constexpr UINT kPingStateMessage = WM_APP + 1;
constexpr UINT kAnimationStyle = ACS_TRANSPARENT | ACS_CENTER;
constexpr UINT kPlayForever = static_cast<UINT>(-1);
constexpr UINT kLastFrame = 0xFFFF;

// Swapping 0 for 0 changes nothing and returns the current value, which makes this an atomic read.
// The call counts as a write, so the memory must be writable even though the field is taken as
// const.
LONG Read(const volatile LONG& field) {
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&field), 0, 0);
}
void Write(volatile LONG& field, LONG value) {
    ::InterlockedExchange(&field, value);
}

std::string BoundedHost(const std::string& host) {
    return host.substr(0, std::min(host.size(), kHostFieldChars));
}

// Once the block is shared, the caller must hold hostLock. A longer host is cut to 255 characters,
// so the zero always lands inside the field.
void CopyHostInto(PingBlock& block, const std::string& host) {
    const std::string bounded = BoundedHost(host);
    std::memcpy(block.host, bounded.data(), bounded.size());
    block.host[bounded.size()] = '\0';
}

bool IsDigitsAndDots(const char* host) {
    if (!*host) return false;
    for (const char* p = host; *p; ++p) {
        if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
    }
    return true;
}
}  // namespace

// What the dialog and its worker share. The worker keeps its own reference, so none of this goes
// away under it when the dialog is closed in the middle of an echo or a name lookup.
struct PingShared {
    HANDLE mapping = nullptr;
    PingBlock* block = nullptr;
    // Released by the worker once it has started or given up; OnInitDialog waits for it.
    CEventHandle ready;
    // Released by a start and by Cancel, to wake a worker that has no host to ping.
    CEventHandle go;
    // Held while the worker posts to the window and while the window is destroyed.
    CMutexHandle screenLock;
    CEventHandle windowGone;
    // Set before the worker exists, and afterwards changed only under screenLock.
    HWND window = nullptr;
    // Guards the block's host field and the restart flag when they change together.
    std::mutex hostLock;
    // The number of the start that the block's host belongs to; written and read under hostLock
    // together with the host.
    std::atomic<WORD> generation{0};
    IcmpCreateFileFn createFile = nullptr;
    IcmpCloseHandleFn closeHandle = nullptr;
    IcmpSendEchoFn sendEcho = nullptr;

    // A failure here throws nothing and leaves null members; Usable reports it, and RunPingDialog
    // asks before it opens the dialog.
    PingShared() {
        mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, nullptr);
        if (mapping)
            block = static_cast<PingBlock*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
    }
    ~PingShared() {
        if (block) ::UnmapViewOfFile(block);
        if (mapping) ::CloseHandle(mapping);
    }
    PingShared(const PingShared&) = delete;
    PingShared& operator=(const PingShared&) = delete;

    bool Usable() const { return block && ready.Get() && go.Get() && screenLock.Get() && windowGone.Get(); }
};

CPingDialog::CPingDialog(CWnd* parent, const std::string& host, bool hostEntry)
    : CHelpDialog(IDD_PING, parent, ResInst),
      m_strHost(BoundedHost(host)),
      m_bHostEntry(hostEntry),
      m_shared(std::make_shared<PingShared>()) {
    m_messages.On(kPingStateMessage, this, &CPingDialog::OnPingState);
    m_messages.On(WM_DESTROY, this, &CPingDialog::OnDestroy);
    m_commands.On(IDC_PING_START, this, &CPingDialog::OnStart);
}

// The worker may still be in an echo or a lookup; it ends on its own and frees what is left.
CPingDialog::~CPingDialog() = default;

bool CPingDialog::IsUsable() const {
    return m_shared->Usable();
}

// The window, the flags and the function pointers must all be set before CreateThread, because the
// worker reads them as soon as it runs.
bool CPingDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    if (!m_bHostEntry) SetWindowText("");
    m_animation.Create(this, WS_CHILD | WS_VISIBLE | kAnimationStyle, IDC_PING_ANIMATION, ResInst);
    m_animation.Open(IDR_AVI_PING);
    ::SendDlgItemMessageA(m_hWnd, IDC_PING_HOST, EM_LIMITTEXT, kTypedHostChars, 0);

    PingShared& shared = *m_shared;
    shared.window = m_hWnd;
    Write(shared.block->run, 1);
    Write(shared.block->restart, 0);
    Write(shared.block->state, 0);
    ::ResetEvent(shared.go.Get());
    ::ResetEvent(shared.ready.Get());
    m_bWaitingForFirstStart = true;
    const IcmpLibrary& icmp = GetIcmpLibrary();
    shared.createFile = icmp.createFile;
    shared.closeHandle = icmp.closeHandle;
    shared.sendEcho = icmp.sendEcho;

    if (!m_bHostEntry) {
        for (int id : {IDC_PING_HOST_LABEL, IDC_PING_HOST, IDC_PING_START})
            ::ShowWindow(GetDlgItem(id), SW_HIDE);
        ::EnableWindow(GetDlgItem(IDC_PING_START), FALSE);
        {
            std::lock_guard<std::mutex> lock(shared.hostLock);
            CopyHostInto(*shared.block, m_strHost);
        }
        SetTitleFor(m_strHost);
        RunAnimation();
        m_bWaitingForFirstStart = false;
        // No worker waits yet, but the event stays signalled, so the worker passes its wait at
        // once when it gets there.
        shared.go.Release();
    }

    // The thread gets a heap copy of the shared pointer, which counts as its own share. PingWorker
    // deletes the copy; if no thread was made, it is deleted here.
    auto* reference = new std::shared_ptr<PingShared>(m_shared);
    HANDLE thread = ::CreateThread(nullptr, 0, PingWorker, reference, 0, nullptr);
    if (thread) {
        ::CloseHandle(thread);
        // This cannot hang on a worker that fails early, since PingWorker releases the event on
        // its failure paths too.
        shared.ready.Wait();
    } else {
        delete reference;
    }
    return true;
}

void CPingDialog::OnCancel() {
    // The flag goes first, so a worker woken by the event already sees that it must end. Nothing
    // waits for it here, as an echo may block for up to 5 seconds.
    Write(m_shared->block->run, 0);
    m_shared->go.Release();
    EndDialog(IDCANCEL);
}

void CPingDialog::OnStart() {
    char typed[kTypedHostChars + 1] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_PING_HOST, typed, sizeof typed);
    if (!typed[0]) return;
    PingShared& shared = *m_shared;
    m_strHost = typed;
    m_nReplies = 0;
    m_nSumMs = 0;
    // States already posted for the previous host now carry an old number, and OnPingState ignores
    // them.
    ++m_nGeneration;
    const std::string waiting = LoadResString(ResInst, IDS_PING_WAITING);
    for (int id : {IDC_PING_LAST, IDC_PING_AVERAGE, IDC_PING_STATUS})
        ::SetDlgItemTextA(m_hWnd, id, waiting.c_str());
    SetTitleFor(m_strHost);
    if (!m_bAnimating) RunAnimation();
    {
        // The worker reads the host, and writes the official name back, only under this lock and
        // only while no restart is pending, so a name it looked up never replaces the new host.
        std::lock_guard<std::mutex> lock(shared.hostLock);
        CopyHostInto(*shared.block, m_strHost);
        shared.generation = m_nGeneration;
        // Before the first start the worker is still waiting for "go" and will read this host
        // anyway. A restart flag would make it resolve the host once for nothing and begin again.
        if (!m_bWaitingForFirstStart) Write(shared.block->restart, 1);
    }
    m_bWaitingForFirstStart = false;
    shared.go.Release();
}

LRESULT CPingDialog::OnPingState(WPARAM wParam, LPARAM lParam) {
    // The high word is the generation and the low word the state: a Reply of generation 2 arrives
    // as 0x00020004.
    if (HIWORD(wParam) != m_nGeneration) return 0;
    UpdateDisplay(static_cast<PingState>(LOWORD(wParam)), static_cast<DWORD>(lParam));
    return 0;
}

// A string left empty keeps its field as it is, so a missed reply changes the last time but not
// the average.
void CPingDialog::UpdateDisplay(PingState state, DWORD roundTripMs) {
    std::string last, average, status;
    switch (state) {
        case PingState::LookingUp: status = LoadResString(ResInst, IDS_PING_LOOKING_UP); break;
        case PingState::HostNotFound:
            status = LoadResString(ResInst, IDS_PING_NOT_FOUND);
            StopAnimation(false);
            break;
        case PingState::HostFound: {
            status = LoadResString(ResInst, IDS_PING_FOUND);
            std::string official;
            {
                std::lock_guard<std::mutex> lock(m_shared->hostLock);
                // The length is bounded, so the read stays in the field even if no zero were
                // found.
                official.assign(m_shared->block->host, ::strnlen(m_shared->block->host, kHostFieldChars));
            }
            SetTitleFor(official);
            break;
        }
        case PingState::Reply: {
            ++m_nReplies;
            m_nSumMs += roundTripMs;
            last = FormatResMessage(ResInst, IDS_PING_TIME, std::to_string(roundTripMs).c_str());
            // The count was raised just above, so it is never zero here. The division drops the
            // fraction: replies of 10, 15 and 12 ms show 12.
            average = FormatResMessage(ResInst, IDS_PING_TIME, std::to_string(m_nSumMs / m_nReplies).c_str());
            // An earlier missed reply may have stopped the animation.
            if (!m_bAnimating) RunAnimation();
            break;
        }
        case PingState::NoReply:
            last = LoadResString(ResInst, IDS_PING_NO_REPLY);
            StopAnimation(true);
            break;
        case PingState::DottedAddress: status = LoadResString(ResInst, IDS_PING_ADDRESS); break;
        case PingState::None: break;
    }
    if (!last.empty()) ::SetDlgItemTextA(m_hWnd, IDC_PING_LAST, last.c_str());
    if (!average.empty()) ::SetDlgItemTextA(m_hWnd, IDC_PING_AVERAGE, average.c_str());
    if (!status.empty()) ::SetDlgItemTextA(m_hWnd, IDC_PING_STATUS, status.c_str());
    Write(m_shared->block->state, 0);
}

LRESULT CPingDialog::OnDestroy(WPARAM, LPARAM) {
    // The worker posts only under this lock and only before the event is set, so it never
    // addresses a handle that a new window may have taken over.
    if (m_shared->screenLock.Wait()) {
        CHandleLock lock(&m_shared->screenLock);
        m_shared->window = nullptr;
        m_shared->windowGone.Release();
    }
    return Default();
}

void CPingDialog::SetTitleFor(const std::string& host) {
    SetWindowText(FormatResMessage(ResInst, IDS_PING_TITLE, host.c_str()));
}

void CPingDialog::RunAnimation() {
    m_animation.Play(0, kLastFrame, kPlayForever);
    m_bAnimating = true;
}

void CPingDialog::StopAnimation(bool rewind) {
    m_animation.Stop();
    if (rewind) m_animation.Seek(0);
    m_bAnimating = false;
}

namespace {
// The worker's side: a view of its own on the block, and the posting of states to the window.
class PingWorkerRun {
public:
    explicit PingWorkerRun(PingShared& shared) : m_shared(shared) {}
    ~PingWorkerRun() {
        if (m_block) ::UnmapViewOfFile(m_block);
        if (m_hMapping) ::CloseHandle(m_hMapping);
    }
    PingWorkerRun(const PingWorkerRun&) = delete;
    PingWorkerRun& operator=(const PingWorkerRun&) = delete;

    // The worker maps the same memory through its own handle, so both sides see each other's
    // writes. After a failure the destructor still frees whatever was obtained.
    bool Map() {
        if (!::DuplicateHandle(::GetCurrentProcess(), m_shared.mapping, ::GetCurrentProcess(), &m_hMapping, 0,
                               FALSE, DUPLICATE_SAME_ACCESS)) {
            m_hMapping = nullptr;
            return false;
        }
        m_block = static_cast<PingBlock*>(::MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
        return m_block != nullptr;
    }
    void Run();

private:
    bool Running() const { return Read(m_block->run) != 0; }
    bool RestartPending() const { return Read(m_block->restart) != 0; }
    void Show(PingState state, DWORD roundTripMs = 0);
    // The host to ping next, and the address it stands for; the state says how it was found.
    PingState Resolve(ULONG& address);
    void Ping(ULONG address);

    PingShared& m_shared;
    HANDLE m_hMapping = nullptr;
    PingBlock* m_block = nullptr;
    WORD m_nGeneration = 0;
};

// Drops the state if the dialog is closing or a new host is waiting. The message is posted, not
// sent: the interface thread may be waiting for screenLock in OnDestroy, and a send made under
// that lock would block both threads.
void PingWorkerRun::Show(PingState state, DWORD roundTripMs) {
    if (!Running() || RestartPending()) return;
    if (!m_shared.screenLock.Wait()) return;
    CHandleLock lock(&m_shared.screenLock);
    if (::WaitForSingleObject(m_shared.windowGone.Get(), 0) == WAIT_OBJECT_0 || !m_shared.window) return;
    Write(m_block->state, static_cast<LONG>(state));
    ::PostMessageA(m_shared.window, kPingStateMessage, MAKEWPARAM(static_cast<WORD>(state), m_nGeneration),
                   static_cast<LPARAM>(roundTripMs));
}

PingState PingWorkerRun::Resolve(ULONG& address) {
    // The array starts as zeros and at most 255 bytes are copied in, so the last byte always ends
    // the string.
    char host[sizeof(PingBlock::host)] = {};
    {
        std::lock_guard<std::mutex> lock(m_shared.hostLock);
        std::memcpy(host, m_block->host, kHostFieldChars);
        // Taken under the same lock as the host, so later states carry the number of the start
        // they belong to.
        m_nGeneration = m_shared.generation;
    }
    if (IsDigitsAndDots(host)) {
        address = ::inet_addr(host);
        if (address != INADDR_NONE) return PingState::DottedAddress;
    }
    Show(PingState::LookingUp);
    // The lookup blocks, so hostLock must not be held across it, or OnStart would freeze the
    // window. The result belongs to Winsock and is not freed here.
    const hostent* found = ::gethostbyname(host);
    if (!found || found->h_addrtype != AF_INET || !found->h_addr_list || !found->h_addr_list[0])
        return PingState::HostNotFound;
    // The family test above ensures a four-byte address. It is in network byte order, as inet_addr
    // gives it too.
    std::memcpy(&address, found->h_addr_list[0], sizeof address);
    std::lock_guard<std::mutex> lock(m_shared.hostLock);
    if (!RestartPending() && found->h_name) CopyHostInto(*m_block, found->h_name);
    return PingState::HostFound;
}

void PingWorkerRun::Ping(ULONG address) {
    HANDLE icmp = m_shared.createFile();
    // Without a handle the loop still runs and reports NoReply once per cycle.
    if (icmp == INVALID_HANDLE_VALUE) icmp = nullptr;
    char data[kEchoBytes];
    std::memcpy(data, kEchoText, kEchoBytes);
    std::vector<unsigned char> replies(kReplyBufferBytes);
    while (Running() && !RestartPending()) {
        const DWORD cycleEnd = ::GetTickCount() + kCycleMs;
        const DWORD count = icmp ? m_shared.sendEcho(icmp, address, data, kEchoBytes, nullptr, replies.data(),
                                                     kReplyBufferBytes, kEchoTimeoutMs)
                                 : 0;
        PingState next = PingState::NoReply;
        DWORD roundTrip = 0;
        // An answer that comes after Cancel or a new Start is not recorded.
        if (count > 0 && Running() && !RestartPending()) {
            std::memcpy(m_block->reply, replies.data(), sizeof m_block->reply);
            DWORD status = 0;
            std::memcpy(&status, replies.data() + kReplyStatusOffset, sizeof status);
            std::memcpy(&roundTrip, replies.data() + kReplyTimeOffset, sizeof roundTrip);
            // An answer that only says the host cannot be reached is no reply from the host.
            if (status == 0) next = PingState::Reply;
        }
        // The signed difference stays right when the tick count wraps: an end of 0x100 seen from
        // 0xFFFFFFF0 leaves 272 ms. An echo of 120 ms leaves about 880 ms to sleep, while a 5000
        // ms timeout gives a negative value and no sleep.
        const LONG left = static_cast<LONG>(cycleEnd - ::GetTickCount());
        if (left > 0) ::Sleep(static_cast<DWORD>(left));
        Write(m_block->state, static_cast<LONG>(next));
        if (!Running()) break;
        if (!RestartPending()) Show(next, roundTrip);
    }
    if (icmp) m_shared.closeHandle(icmp);
}

void PingWorkerRun::Run() {
    // This must come before the wait for "go". The dialog blocks on "ready" while it opens, and
    // without a given host "go" comes only from its buttons, so the other order would hang both.
    m_shared.ready.Release();
    m_shared.go.Wait();
    while (Running()) {
        ULONG address = 0;
        const PingState found = Resolve(address);
        if (found == PingState::HostNotFound) {
            Show(found);
            if (Running()) {
                // An unknown host does not end the worker; it sleeps until Start or Cancel. The
                // reset removes a signal that an earlier start may have left, which would end the
                // sleep at once.
                if (!RestartPending()) {
                    ::ResetEvent(m_shared.go.Get());
                    // A Start or Cancel that came in just before the reset must not be lost.
                    if (!Running() || RestartPending()) m_shared.go.Release();
                }
                m_shared.go.Wait();
            }
        } else {
            Show(found);
            Ping(address);
        }
        // Without a restart the loops were left because of Cancel, so the worker is done.
        if (!RestartPending()) break;
        // Cleared before Resolve reads the host. A Start just before this line has already stored
        // its host, and one just after it sets the flag again, so neither is lost.
        Write(m_block->restart, 0);
    }
}
}  // namespace

DWORD WINAPI PingWorker(void* shared) {
    std::unique_ptr<std::shared_ptr<PingShared>> reference(static_cast<std::shared_ptr<PingShared>*>(shared));
    PingShared& state = **reference;
    // The library stays loaded until this thread is done with it, even past the program's exit path.
    HMODULE library = nullptr;
    // Looking the module up by an address inside it also adds a reference to it, which the last
    // call of this function gives back.
    if (!state.sendEcho || !::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                                 reinterpret_cast<const char*>(state.sendEcho), &library)) {
        state.ready.Release();
        return 0;
    }
    {
        // The inner block ends the worker's view and handle before the shared state is let go.
        PingWorkerRun run(state);
        if (run.Map()) {
            run.Run();
        } else {
            state.ready.Release();
        }
    }
    // Must be done by hand, because the next call ends the thread without running destructors and
    // the share would leak.
    reference.reset();
    ::FreeLibraryAndExitThread(library, 0);
    return 0;
}

int RunPingDialog(HWND parent, const std::string& host, bool hostEntry) {
    const IcmpLibrary& icmp = GetIcmpLibrary();
    const char* caption = GetApp() ? GetApp()->m_strAppName.c_str() : "";
    if (!icmp.Available()) {
        ::MessageBoxA(parent, LoadResString(ResInst, IDS_ICMP_UNAVAILABLE).c_str(), caption,
                      MB_OK | MB_ICONEXCLAMATION);
        return static_cast<int>(icmp.status);
    }
    auto dialog = std::make_unique<CPingDialog>(CWnd::FromHandlePermanent(parent), host, hostEntry);
    // The library is there but the shared memory or an event could not be made; this case returns
    // 0.
    if (!dialog->IsUsable()) {
        ::MessageBoxA(parent, LoadResString(ResInst, IDS_ICMP_UNAVAILABLE).c_str(), caption,
                      MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    dialog->DoModal();
    return 1;
}

int RunPingDialog(const std::string& host) {
    return RunPingDialog(GetMessageBoxParent(), host, host.empty());
}
