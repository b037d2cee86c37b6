// Parts of the browser shell taken on their own: the registry wrapper, temporary folders, the
// lock holders, the progress and print arithmetic, the transfer notice and the wizard buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "base_frame.h"
#include "dialog_kit.h"
#include "handles.h"
#include "net/sound_events.h"
#include "net/transfer.h"
#include "ole_base_doc.h"
#include "registry_key.h"
#include "utilities.h"
#include "web_doc.h"
#include "web_view.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        g_strCompanyName = "TestCompany";
        g_strProductName = "TestProduct";
    }
    // Only the user tree goes here. A test that also writes under HKEY_LOCAL_MACHINE has to delete
    // those keys itself.
    void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany"); }
    // Writes through the system call with exactly the type and byte count given, so a test can
    // store data whose size does not fit its type. The path is spelled out and must stay the one
    // that the General section resolves to under the names from SetUp.
    static void Raw(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\TestProduct\\CurrentVersion\\General", 0,
                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        ::RegCloseKey(key);
    }
};

TEST_F(Registry, ReadsGiveNeutralValuesForMissingOrOtherTypes) {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    general.SetInt("Number", 7);
    general.SetString("Text", "seven");
    EXPECT_EQ(general.GetString("Missing"), "");
    // Nothing is converted between types: the number 7 does not come back as the text "7", and a
    // text does not come back as a number. A wrong type reads just like a missing value.
    EXPECT_EQ(general.GetString("Number"), "");
    EXPECT_EQ(general.GetInt("Text"), 0u);
    EXPECT_EQ(general.GetInt("Number"), 7u);
    EXPECT_EQ(general.GetString("Text"), "seven");
}

TEST_F(Registry, StoredDataIsReadWithinItsSize) {
    // Only three of the six letters are stored, with no terminator, so the reader has to end the
    // string at the stored size and give "abc".
    Raw("Unterminated", REG_SZ, "abcdef", 3);
    const WORD shortNumber = 5;
    // Two bytes are stored under a four-byte type. The read must give 0, not a number made up from
    // 5 and two bytes that were never stored.
    Raw("ShortNumber", REG_DWORD, &shortNumber, sizeof shortNumber);
    // The size 15 is the 14 characters of the text and its terminator.
    Raw("Expandable", REG_EXPAND_SZ, "%SystemRoot%\\x", 15);
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    EXPECT_EQ(general.GetString("Unterminated"), "abc");
    EXPECT_EQ(general.GetInt("ShortNumber"), 0u);
    const std::string expanded = general.GetString("Expandable");
    // The system folder differs between machines, so only the vanished percent signs and the
    // surviving tail are checked.
    EXPECT_EQ(expanded.find('%'), std::string::npos) << expanded;
    EXPECT_NE(expanded.find("\\x"), std::string::npos);
}

TEST_F(Registry, NavigationAndSections) {
    CRegistryKey key(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Base");
    // A plain name is added below the current path, so two calls in a row go two levels down.
    key.SetSubKey("a");
    key.SetSubKey("b");
    EXPECT_EQ(key.CurrentPath(), "SOFTWARE\\TestCompany\\Base\\a\\b");
    // A backslash alone returns to the base path the key was built with.
    key.SetSubKey("\\");
    EXPECT_EQ(key.CurrentPath(), "SOFTWARE\\TestCompany\\Base");
    // A leading backslash starts from the base again, whatever the current path is.
    key.SetSubKey("\\c");
    EXPECT_EQ(key.CurrentPath(), "SOFTWARE\\TestCompany\\Base\\c");
    // An empty name still adds the separator, which leaves the path with a trailing backslash.
    key.SetSubKey("");
    EXPECT_EQ(key.CurrentPath(), "SOFTWARE\\TestCompany\\Base\\c\\");
    // Section number 5 adds no name, so the product's prefix keeps its trailing backslash; section
    // number 3 adds URLTypes after it.
    EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, 5).BasePath(),
              "SOFTWARE\\TestCompany\\TestProduct\\CurrentVersion\\");
    EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, 3).BasePath(),
              "SOFTWARE\\TestCompany\\TestProduct\\CurrentVersion\\URLTypes");
    // Asking creates the current key, never the asked one.
    CRegistryKey product(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Fresh");
    EXPECT_FALSE(product.KeyExists("Sub"));
    HKEY opened = nullptr;
    EXPECT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Fresh", 0, KEY_READ, &opened),
              ERROR_SUCCESS);
    ::RegCloseKey(opened);
    // This open is meant to fail, so there is no second handle to close.
    EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Fresh\\Sub", 0, KEY_READ, &opened),
              ERROR_SUCCESS);
}

// The user's copy is read first only for the product's own machine keys; a system key with a
// user key of the same name is read from the machine.
TEST_F(Registry, OnlyTheProductsMachineKeysHaveAUserCopy) {
    // ASSERT_EQ leaves a function by a plain return, so the lambda must return void. A failure
    // ends that one call, not the test around it.
    auto put = [](HKEY root, const char* path, const char* text) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
        ::RegCloseKey(key);
    };
    const char* const kSystem = "SOFTWARE\\TestCompany\\System";
    const char* const kOwn = "SOFTWARE\\TestCompany\\TestProduct\\CurrentVersion\\General";
    // This path starts with the same characters as the product's own path. Comparing the
    // beginnings without looking for a separator after TestProduct would take it for one of the
    // product's keys.
    const char* const kNeighbour = "SOFTWARE\\TestCompany\\TestProductOther";
    // Each path gets a different text under each root, so the text read back tells which root it
    // came from.
    for (const char* path : {kSystem, kOwn, kNeighbour}) {
        put(HKEY_LOCAL_MACHINE, path, "machine");
        put(HKEY_CURRENT_USER, path, "user");
    }
    EXPECT_EQ(CRegistryKey(HKEY_LOCAL_MACHINE, kSystem).GetString("Value"), "machine");
    EXPECT_EQ(CRegistryKey(HKEY_LOCAL_MACHINE, kNeighbour).GetString("Value"), "machine");
    EXPECT_EQ(CRegistryKey(HKEY_LOCAL_MACHINE, kOwn).GetString("Value"), "user");
    // A key built from a section number has to find the same user copy as one built from the full
    // path.
    EXPECT_EQ(
        CRegistryKey(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::General), "").GetString("Value"),
        "user");
    HKEY mirrorRoot = nullptr;
    std::string mirrorPath;
    EXPECT_FALSE(CRegistryKey::UserMirror(HKEY_LOCAL_MACHINE, kSystem, mirrorRoot, mirrorPath));
    // Class registrations do have a user copy: the path is put behind Software\Classes, so .web
    // becomes Software\Classes\.web.
    EXPECT_TRUE(CRegistryKey::UserMirror(HKEY_CLASSES_ROOT, ".web", mirrorRoot, mirrorPath));
    EXPECT_EQ(mirrorPath, "Software\\Classes\\.web");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TestCompany");
}

TEST_F(Registry, DeleteKeyRemovesAWholeTree) {
    CRegistryKey top(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Tree");
    // Writing the deepest key also creates Doomed and Inner. The system's plain key deletion
    // refuses a key that has subkeys, so DeleteKey must work through the whole tree.
    CRegistryKey deep(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Tree\\Doomed\\Inner\\Deepest");
    deep.SetString("v", "1");
    CRegistryKey inner(HKEY_CURRENT_USER, "SOFTWARE\\TestCompany\\Tree\\Doomed");
    inner.SetInt("w", 2);
    EXPECT_TRUE(top.KeyExists("Doomed"));
    EXPECT_TRUE(top.DeleteKey("Doomed"));
    EXPECT_FALSE(top.KeyExists("Doomed"));
    // Deleting a key that is already gone reports false.
    EXPECT_FALSE(top.DeleteKey("Doomed"));
}

// A container's site whose in-place site has a window of its own.
class FakeSite : public IOleClientSite, public IOleInPlaceSite {
public:
    // The window is borrowed: the test that created it also destroys it.
    explicit FakeSite(HWND window) : m_window(window) {}
    // Both bases bring their own IUnknown, so a request for it is always answered through
    // IOleClientSite, which keeps the object's identity the same. The casts matter because the two
    // interfaces lie at different addresses within the object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // The counts are constant because the site lives on the test's stack: no Release may delete
    // it, and QueryInterface need not count.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, LPRECT, LPRECT,
                                               LPOLEINPLACEFRAMEINFO) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    HWND m_window;
};

// A new embedded object without a page: the page is asked for over the container's window,
// and a refusal reaches the container as the invalid-verb status.
class NewObjectDoc : public COleBaseDoc {
public:
    int DoNewPage(HWND parent) override {
        m_parent = parent;
        return m_nAnswer;
    }
    // Starts as null, so finding the container's window here also proves that DoNewPage was
    // called.
    HWND m_parent = nullptr;
    int m_nAnswer = 0;
};

TEST(OleBaseDoc, NewObjectAsksForItsPageOverTheContainersWindow) {
    HWND container = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(container);
    FakeSite site(container);
    // An answer of 0 is the refusal and must raise the status; an answer of 1 must raise nothing.
    // EnsurePageOnShow returns true in neither case.
    for (const int answer : {0, 1}) {
        NewObjectDoc doc;
        doc.m_pClientSite = &site;
        doc.m_nAnswer = answer;
        HRESULT raised = S_OK;
        bool shown = false;
        try {
            shown = doc.EnsurePageOnShow();
        } catch (const COleError& error) {
            raised = error.code;
        }
        EXPECT_FALSE(shown) << answer;
        EXPECT_EQ(doc.m_parent, container) << answer;
        // The value 0x00040180 has its top bit clear, so it counts as a success code and a FAILED
        // check would miss it. The exact value has to be compared.
        EXPECT_EQ(raised, answer ? S_OK : static_cast<HRESULT>(0x00040180)) << answer;
    }
    ::DestroyWindow(container);
}

// The status bar: a document's own text (a link's URL) shows whole; a string-table prompt gives
// the part of the active view.
class StatusDoc : public COleBaseDoc {
public:
    // The document lives on the stack: its view's going must not delete it.
    StatusDoc() { m_bAutoDelete = false; }
    int GetActiveViewIndex() const override { return m_nView; }
    int m_nView = 0;
};
class StatusView : public CView {
public:
    explicit StatusView(CDocument* doc) { m_pDocument = doc; }
    void OnDraw(HDC) override {}
};

TEST(BaseFrame, DocumentTextShowsWholeAndPromptsSplitByView) {
    constexpr UINT kTwoViewPrompt = 40001;
    StatusDoc doc;
    StatusView view(&doc);
    CBaseFrame frame;
    frame.SetActiveView(&view);
    std::string text;
    doc.SetStatusText("http://pages.example/a/b.html");
    frame.GetMessageString(kIdleMessageId, text);
    EXPECT_EQ(text, "http://pages.example/a/b.html");
    // The document's text is still set here, so the message id alone decides between that text and
    // the prompt.
    frame.GetMessageString(kTwoViewPrompt, text);
    EXPECT_EQ(text, "Shows the first view");
    // The same string-table entry now gives its second part, because the frame asks the document
    // for the index of its active view.
    doc.m_nView = 1;
    frame.GetMessageString(kTwoViewPrompt, text);
    EXPECT_EQ(text, "Shows the second view");
    // Locals are destroyed in reverse order, the frame first. Clearing the active view means the
    // frame holds no pointer to a view on the stack while it is torn down.
    frame.SetActiveView(nullptr);
}

TEST(TempDirectory, FoldersMadeTogetherAreDistinctAndGoWithTheirFiles) {
    std::string first, second;
    {
        // Both folders exist at the same time, so the second one cannot reuse the name of the
        // first.
        CTempDirectory a, b;
        // The paths are copied out because they are checked after both objects are gone.
        first = a.GetPath();
        second = b.GetPath();
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(first, second);
        for (const auto& folder : {first, second}) {
            const std::string file = folder + "\\data.txt";
            // The system does not remove a folder that still has files in it, so this file makes
            // the destructor empty the folder first. CREATE_NEW fails if the file is already
            // there, which also shows that the folder is fresh.
            HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            ::CloseHandle(h);
        }
        EXPECT_NE(first.find("__VorlaneTemp"), std::string::npos);
    }
    EXPECT_EQ(::GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesA(second.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Handles, ScopedLocksReleaseMutexesAndSetEvents) {
    CMutexHandle mutex;
    try {
        ASSERT_TRUE(mutex.Wait());
        // The wait comes before the lock is built; the lock's part is to give the mutex back when
        // the scope ends, here through an exception.
        CHandleLock lock(&mutex);
        throw std::runtime_error("leaving the scope");
    } catch (const std::runtime_error&) {
    }
    bool acquired = false;
    // A mutex can be taken again by the thread that owns it, so a wait on this thread would
    // succeed even if the lock had released nothing. Only another thread can show the release, and
    // the two-second limit keeps a failure from hanging the test.
    std::thread other([&] {
        acquired = ::WaitForSingleObject(mutex.Get(), 2000) == WAIT_OBJECT_0;
        if (acquired) ::ReleaseMutex(mutex.Get());
    });
    // The join must come before acquired is read, since the other thread writes it.
    other.join();
    EXPECT_TRUE(acquired);

    CEventHandle event;
    // A wait of zero milliseconds only polls: a new event must not be signalled yet.
    EXPECT_EQ(::WaitForSingleObject(event.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    { CHandleLock lock(&event); }
    EXPECT_EQ(::WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    { CEventHandle adopted(CEventHandle::Adopt{}, nullptr); }  // a null handle is harmless
}

TEST(StatusArithmetic, ProgressFitsAndPercentagesDoNotOverflow) {
    int position = 50000, range = 100000;
    // Both numbers are divided by the same 3 and cut to whole numbers, 100000 to 33333 and 50000
    // to 16666, so the bar stays half full.
    FitProgressRange(position, range);
    EXPECT_EQ(range, 33333);
    EXPECT_EQ(position, 16666);
    position = 100;
    range = 32000;
    // A range of 32000 already fits and must not be scaled.
    FitProgressRange(position, range);
    EXPECT_EQ(range, 32000);
    EXPECT_EQ(ProgressPercent(30, 120), 25);
    // Here 30,000,000 times 100 is 3,000,000,000, more than a 32-bit int can hold, so the product
    // needs a wider type.
    EXPECT_EQ(ProgressPercent(30'000'000, 40'000'000), 75);
    // A total of zero gives 0 percent instead of a division by zero.
    EXPECT_EQ(ProgressPercent(5, 0), 0);
}

TEST(PrintArithmetic, PagesEndAtTheContentAndScalesDoNotOverflow) {
    const struct {
        // A page is printed if it starts before the content ends. With 500 units to a page, page 3
        // starts at 1000: content of 1000 leaves it nothing, content of 1001 leaves it one unit.
        // Page 1 is printed even for empty content, and an area of zero or less allows no second
        // page.
        int content, area, page;
        bool continues;
    } cases[] = {
        {1000, 500, 1, true}, {1000, 500, 2, true}, {1000, 500, 3, false}, {1001, 500, 3, true},
        {0, 500, 1, true},    {800, 0, 2, false},   {800, -4, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintContinues(c.content, c.area, c.page), c.continues)
            << c.content << "/" << c.area << "/" << c.page;
    }
    // The scale is a fixed-point number in which 0x10000 means 1: 600 / 96 is 6.25, and 6.25 times
    // 65536 is 409600.
    EXPECT_EQ(PrintScale(600, 96), 409600);
    // Without a usable divisor the scale falls back to 1.
    EXPECT_EQ(PrintScale(600, 0), 0x10000);
    // The product 6000 * 409600 is 2,457,600,000, beyond a signed 32-bit int; divided by 65536 it
    // gives 37500, which is 6000 times 6.25.
    EXPECT_EQ(ScaleByFactor(6000, PrintScale(600, 96)), 37500);
}

TEST(TransferNotice, TextIsReadWithinItsFieldAndValuesAtTheirOffsets) {
    unsigned char block[288];
    // Filling the block with a letter leaves no terminator in the text field, so a reader that
    // looked for one would run on into the values.
    std::memset(block, 'x', sizeof block);
    const unsigned char kind[4] = {1, 0, 0, 0};
    std::memcpy(block, kind, 4);
    for (size_t offset : {264u, 268u, 272u, 276u, 280u, 284u}) {
        // Each slot holds its own offset, low byte first, so a value read from the wrong place
        // shows where it came from: 264 is stored as 8, 1, 0, 0.
        const unsigned char value[4] = {static_cast<unsigned char>(offset & 0xFF),
                                        static_cast<unsigned char>(offset >> 8), 0, 0};
        std::memcpy(block + offset, value, 4);
    }
    const TransferNotice notice = ReadTransferNotice(block);
    EXPECT_EQ(notice.kind, 1);
    // The text lies between the kind at 0 and the first value at 264, which is 260 bytes. One is
    // kept for the terminator, so 259 letters remain.
    EXPECT_EQ(notice.text, std::string(259, 'x'));
    EXPECT_EQ(notice.values[0], 264);
    // The values lie four bytes apart, so index 3 is at 264 + 12 = 276.
    EXPECT_EQ(notice.values[3], 276);
    EXPECT_EQ(notice.event, 284u);
}

TEST(WizardButtons, BackNextAndFinishByPosition) {
    // The arguments switch Back, Next and Finish in that order, each adding its own flag.
    EXPECT_EQ(WizardButtonsValue(false, true, false), static_cast<DWORD>(PSWIZB_NEXT));
    EXPECT_EQ(WizardButtonsValue(true, true, false), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
    EXPECT_EQ(WizardButtonsValue(true, false, true), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_FINISH));
    EXPECT_EQ(WizardButtonsValue(false, false, true), static_cast<DWORD>(PSWIZB_FINISH));
}

TEST(Credentials, GoOnlyToTheOriginThatAskedForThem) {
    Credentials credentials;
    // Before Set is called, no address matches.
    EXPECT_FALSE(credentials.Matches(CUrl("http://pages.example/")));
    credentials.Set("ada", "secret", CUrl("http://pages.example/private/index.htm"));
    EXPECT_TRUE(credentials.Matches(CUrl("http://pages.example/private/")));
    // Port 80 is the default for http, so naming it does not change the origin, and the path plays
    // no part.
    EXPECT_TRUE(credentials.Matches(CUrl("http://pages.example:80/other")));
    EXPECT_FALSE(credentials.Matches(CUrl("http://elsewhere.example/")));
    // The same host under another scheme is another origin, as it is on another port below.
    EXPECT_FALSE(credentials.Matches(CUrl("https://pages.example/")));
    EXPECT_FALSE(credentials.Matches(CUrl("http://pages.example:8080/")));
}

class SoundEvents : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        // The resource library is loaded before LoadSoundEventNames runs, and the assertion ends
        // SetUp here if loading fails.
        ResInst = ::LoadLibraryA((std::string(LK_BIN_DIR) + "\\RESPACK.dll").c_str());
        ASSERT_TRUE(ResInst);
        g_strCompanyName = "TestCompany";
        g_strProductName = "TestProduct";
        LoadSoundEventNames();
        // Sound files given without a folder are looked up in Sounds below this path, so ding.wav
        // becomes C:\Ext\Sounds\ding.wav.
        CRegistryKey(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General))
            .SetString("ExtensionPath", "C:\\Ext");
    }
    void TearDown() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\Wavefarer");
        ::FreeLibrary(ResInst);
        // The global is cleared because its handle is no longer valid once the library is freed.
        ResInst = nullptr;
        Registry::TearDown();
    }
};

TEST_F(SoundEvents, RegistrationKeepsTheUsersChoiceAndRewritesTheLabel) {
    // The AppEvents key has to exist first: its presence selects the tree form of registration,
    // and its absence the flat list of the next test.
    CRegistryKey(HKEY_CURRENT_USER, "AppEvents").Create();
    RegisterSoundEventText("Ping", "First label", "ding.wav");
    EXPECT_EQ(GetEventSoundFile("Ping"), "C:\\Ext\\Sounds\\ding.wav");
    // Stands in for a sound the user picked. The second registration must leave it alone and
    // replace only the label.
    CRegistryKey(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\Wavefarer\\WavefarerPing\\.current")
        .SetDefault("C:\\Mine\\chime.wav");
    RegisterSoundEventText("Ping", "Second label", "D:\\other.wav");
    EXPECT_EQ(GetEventSoundFile("Ping"), "C:\\Mine\\chime.wav");
    EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, "AppEvents\\EventLabels\\WavefarerPing").GetDefault(),
              "Second label");
}

TEST_F(SoundEvents, WithoutTheEventTreeTheFlatListIsWrittenOnce) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "AppEvents");
    RegisterSoundEventText("Done", "Transfer done", "D:\\done.wav");
    // The flat list keeps file and label in one value, and an existing value is not touched.
    // Unlike in the tree form, the new label is therefore dropped too.
    RegisterSoundEventText("Done", "Changed label", "D:\\other.wav");
    EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, "Control Panel\\Sounds").GetString("WavefarerDone"),
              "D:\\done.wav,Wavefarer Transfer done");
    // Only the part before the comma is the file.
    EXPECT_EQ(GetEventSoundFile("Done"), "D:\\done.wav");
    EXPECT_EQ(GetEventSoundFile("Missing"), "");
}

}  // namespace

namespace {
// The upgrade program and the file manager are looked for only where the system and the program
// keep their own programs: a copy in the current folder, which may hold downloads, is not run.
TEST(KnownPrograms, AreFoundByFullPathAndNeverInTheCurrentFolder) {
    char windows[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string notepad = FindKnownProgram("notepad.exe");
    // Windows paths ignore letter case, so the comparison does too.
    EXPECT_EQ(::lstrcmpiA(notepad.c_str(), (std::string(windows) + "\\notepad.exe").c_str()), 0) << notepad;

    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns the path with a trailing backslash, so the name is added directly.
    const std::string folder = std::string(temp) + "known_program_test";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // An empty file is enough, because the program is only searched for and not started.
    const std::string planted = folder + "\\WaveUpgrade.exe";
    ::CloseHandle(::CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // The current folder belongs to the whole process, so it is remembered and put back. That must
    // happen before the folder is removed, since Windows keeps a folder that is still some
    // process's current one.
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    ::SetCurrentDirectoryA(folder.c_str());
    // An EXPECT lets the test go on after a failure, so the clean-up below still runs.
    EXPECT_EQ(FindKnownProgram("WaveUpgrade.exe"), "");
    ::SetCurrentDirectoryA(previous);
    ::DeleteFileA(planted.c_str());
    ::RemoveDirectoryA(folder.c_str());
}
}  // namespace
