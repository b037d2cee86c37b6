// The Appearance page of the options sheet in the real web.exe: items, the colour popup, typed
// sizes, faces that the anchors follow, the preview's hit tests, and what Apply writes and tells.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "browser_process.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
const std::string kAppearance = BrowserRegistry::AppPath() + "\\Appearance";

constexpr UINT kCmdOptions = 32779;
constexpr int kDefaultsButton = 1029;
constexpr int kItemList = 1019, kFaceList = 1021, kSizeBox = 1023, kColorButton = 1025, kOtherColor = 1027,
              kInlineImages = 1680;
constexpr int kStandardText = 0, kFixedText = 1, kAnchorColor = 2, kBackgroundColor = 5;
constexpr int kPreviewOrigin = 8;  // the runs start one pixel inside the frame at (7, 7)

// The browser on a blank page with its options sheet open on the Appearance page.
class AppearancePage : public ::testing::Test {
protected:
    // Starting Method 2 is the blank page, and it is stored before Start so that the browser finds
    // it on coming up. The sheet has to be found before the page, because PageWindow walks the
    // sheet's children. One test calls SetUp again by hand after a Kill, so both window handles
    // must be filled afresh here.
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        ASSERT_TRUE(m_web.Start());
        ASSERT_TRUE(m_web.MainWindow());
        m_web.PostCommand(kCmdOptions);
        m_sheet = m_web.WaitForDialog("Web Options");
        ASSERT_TRUE(m_sheet) << "no options sheet";
        ASSERT_TRUE(WaitFor([&] { return (m_page = PageWindow()) != nullptr; }));
    }
    void TearDown() override { m_web.Kill(); }

    // Dialog windows share the class "#32770", so the class alone does not tell one page of the
    // sheet from another. Holding the item list is what marks the Appearance page. Returns null
    // while no such child exists, which SetUp uses to keep waiting.
    HWND PageWindow() const {
        for (HWND child = ::GetWindow(m_sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (lktest::ClassName(child) == "#32770" && ::GetDlgItem(child, kItemList)) return child;
        }
        return nullptr;
    }
    HWND Control(int id) const { return ::GetDlgItem(m_page, id); }
    int Selected(int id) const { return static_cast<int>(m_web_send(Control(id), CB_GETCURSEL)); }
    // Sends across the process boundary and waits for the answer, so a change has been handled
    // when the next line checks it. The wait is limited to ten seconds and gives up on a hung
    // browser. The result starts at 0, and that is what the caller sees if no answer is stored.
    LRESULT m_web_send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) const {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
        return static_cast<LRESULT>(result);
    }
    // Stands in for the control's own message to its page: id in the low word, code in the high
    // word, control handle in the last argument. Setting a selection, a text or a check mark by
    // message does not raise CBN_SELCHANGE, CBN_KILLFOCUS or BN_CLICKED, so the tests have to add
    // it.
    void Notify(int id, UINT code) const {
        m_web_send(m_page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Control(id)));
    }
    // The selection is set first, because the notification carries no index and the page can learn
    // the new item only from the list.
    void ChooseItem(int index) const {
        m_web_send(Control(kItemList), CB_SETCURSEL, static_cast<WPARAM>(index));
        Notify(kItemList, CBN_SELCHANGE);
    }
    // Coordinates are in the page's client area. The button's release is sent alone, with no press
    // before it.
    void ClickPage(int x, int y) const { m_web_send(m_page, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    // Presses OK and waits for the sheet to go.
    void PressOk() {
        BrowserProcess::PressButton(m_sheet, IDOK);
        // Later registry checks need this wait, since the browser works in its own process. A
        // fatal failure here ends PressOk but not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_sheet); }));
    }
    // The popup the colour button opens: the process's dialog that holds the other-colour button.
    HWND WaitForPopup() const {
        HWND popup = nullptr;
        // Looks again on each try, since the popup appears some time after the click was posted.
        // The caller gets null if it never comes.
        WaitFor([&] {
            for (HWND window : m_web.TopWindows())
                if (::GetDlgItem(window, kOtherColor)) popup = window;
            return popup != nullptr;
        });
        return popup;
    }
    std::string Value(const char* name) const {
        return BrowserRegistry::GetString(kAppearance, name).value_or("<none>");
    }

    BrowserProcess m_web;
    HWND m_sheet = nullptr;
    HWND m_page = nullptr;
};

// A top-level window of the test's own, which hears the broadcast as another browser's frame would.
class BroadcastListener {
public:
    // Registering the same name gives the same message number in each process of the session, so
    // the test can recognise the browser's broadcast. The window has no parent because a broadcast
    // goes to top-level windows, not to children. It is never shown.
    BroadcastListener()
        : m_message(::RegisterWindowMessageA("WM_WEB_COLORCHANGE")),
          m_window(::CreateWindowExA(0, "STATIC", "listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                     nullptr)) {}
    ~BroadcastListener() { ::DestroyWindow(m_window); }
    // Empties this thread's queue on each try and remembers whether the message was among the
    // rest. PeekMessage hands back posted messages only; a sent one would go straight to the
    // window's procedure. The listener must therefore exist before OK is pressed, and Heard must
    // run on the thread that created it.
    bool Heard() {
        bool heard = false;
        WaitFor([&] {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == m_message) heard = true;
                ::DispatchMessageA(&msg);
            }
            return heard;
        });
        return heard;
    }

private:
    UINT m_message;
    HWND m_window;
};

// Colours here are 0xRRGGBB, the order of the captured pixels, not the 0xBBGGRR order of a
// COLORREF. The match is exact, so the blended edge pixels of smoothed text do not count, and a
// single pure pixel is enough.
bool Shows(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    for (std::uint32_t pixel : pixels)
        if (pixel == colour) return true;
    return false;
}

TEST_F(AppearancePage, ColourItemsEditOnlyTheirColourAndApplyWritesAndBroadcasts) {
    // Created before the sheet is closed, so that the broadcast finds it and waits in its queue
    // until Heard looks.
    BroadcastListener listener;

    EXPECT_EQ(Selected(kItemList), kStandardText);
    EXPECT_TRUE(::IsWindowEnabled(Control(kFaceList)));
    EXPECT_TRUE(::IsWindowEnabled(Control(kSizeBox)));
    // The size shown is the item's default. The stored field stays empty, as the ",," at the end
    // of the test proves.
    EXPECT_EQ(WindowText(Control(kSizeBox)), "12");

    ChooseItem(kAnchorColor);
    EXPECT_FALSE(::IsWindowEnabled(Control(kFaceList)));
    EXPECT_FALSE(::IsWindowEnabled(Control(kSizeBox)));
    EXPECT_TRUE(::IsWindowEnabled(Control(kColorButton)));

    int width = 0, height = 0;
    auto pixels = m_web.Pixels(m_sheet, width, height);
    lktest::SaveShot("appearance_page", pixels, width, height);

    ::PostMessageA(m_page, WM_COMMAND, MAKEWPARAM(kColorButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(kColorButton)));
    // The click was posted, not sent, so the test goes on at once and has to wait for the popup.
    HWND popup = WaitForPopup();
    ASSERT_TRUE(popup) << "no colour popup";
    pixels = m_web.Pixels(popup, width, height);
    lktest::SaveShot("color_popup", pixels, width, height);
    // Swatch 4 (red) is column 0 of row 1: dialog units (1, 13) to (12, 24) of the popup's
    // 53 x 62 units.
    RECT client;
    ::GetClientRect(popup, &client);
    // The point (6, 18) in dialog units lies near the middle of the swatch. In a client area of
    // 106 x 124 pixels it becomes (12, 36), inside the swatch's (2, 26) to (24, 48). The
    // multiplication comes first because 6 / 53 in whole numbers is 0.
    const int x = client.right * 6 / 53, y = client.bottom * 18 / 62;
    ::PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(popup); }));

    PressOk();
    // Red as a COLORREF is 0x0000FF, hence 255. Face and size stay empty, so picking a colour does
    // not freeze the other defaults into the value.
    EXPECT_EQ(Value("Anchor Color"), ",,255");
    EXPECT_EQ(Value("Standard Text"), ",,");
    EXPECT_EQ(Value("Background Color"), ",,");
    EXPECT_EQ(BrowserRegistry::GetInt(kAppearance, "Display Inline Images"), 1u);

    EXPECT_TRUE(listener.Heard()) << "no WM_WEB_COLORCHANGE broadcast";
}

// The second process is already running and has drawn its page when the colour changes, so the new
// colour can't come from what it read on starting.
TEST_F(AppearancePage, ANewAnchorColourRecoloursAnotherRunningBrowser) {
    lktest::TempDir dir;
    const std::string page = dir / "links.html";
    HANDLE file = ::CreateFileA(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string html = "<h1><a href=\"next.html\">A LINK IN A HEADING</a></h1>";
    DWORD written = 0;
    ::WriteFile(file, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
    ::CloseHandle(file);
    BrowserProcess other;
    // The quotes keep a temporary path with blanks together as one argument.
    ASSERT_TRUE(other.Start("\"" + page + "\""));
    ASSERT_TRUE(other.MainWindow());
    int width = 0, height = 0;
    // Waits for the page to load and be drawn, and also proves the starting point: without blue
    // first, red later would not show a change.
    ASSERT_TRUE(WaitFor([&] { return Shows(other.Pixels(other.MainWindow(), width, height), 0x0000FF); }))
        << "the link is not blue to begin with";

    ChooseItem(kAnchorColor);
    ::PostMessageA(m_page, WM_COMMAND, MAKEWPARAM(kColorButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(kColorButton)));
    HWND popup = WaitForPopup();
    ASSERT_TRUE(popup);
    RECT client;
    ::GetClientRect(popup, &client);
    ::PostMessageA(popup, WM_LBUTTONUP, 0,
                   MAKELPARAM(client.right * 6 / 53, client.bottom * 18 / 62));  // red
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(popup); }));
    PressOk();
    // The pixel value of red is 0xFF0000, although the registry holds the same colour as 255. The
    // repaint happens in the other process, so it is polled.
    EXPECT_TRUE(WaitFor([&] { return Shows(other.Pixels(other.MainWindow(), width, height), 0xFF0000); }))
        << "the other browser kept its link colour";
    other.Kill();
}

// The point (-40, -40) lies up and to the left of the popup's client area. MAKELPARAM packs each
// number into 16 bits, where -40 is 0xFFD8, and the receiver must read it back as signed. The
// popup closes, and OK then writes the item with its fields still empty.
TEST_F(AppearancePage, ClickOutsideThePopupCancels) {
    ChooseItem(kBackgroundColor);
    ::PostMessageA(m_page, WM_COMMAND, MAKEWPARAM(kColorButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(kColorButton)));
    HWND popup = WaitForPopup();
    ASSERT_TRUE(popup);
    ::PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(-40, -40));
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(popup); }));
    PressOk();
    EXPECT_EQ(Value("Background Color"), ",,");
}

TEST_F(AppearancePage, ThePopupsOtherButtonOpensTheColourDialog) {
    ChooseItem(kAnchorColor);
    ::PostMessageA(m_page, WM_COMMAND, MAKEWPARAM(kColorButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(kColorButton)));
    HWND popup = WaitForPopup();
    ASSERT_TRUE(popup);
    // The popup holds the mouse, so the button's click arrives at the popup.
    RECT button;
    ::GetWindowRect(::GetDlgItem(popup, kOtherColor), &button);
    // GetWindowRect answers in screen coordinates, while a mouse message carries those of the
    // window that receives it, so the centre is converted to the popup's client area before the
    // click.
    POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ::ScreenToClient(popup, &centre);
    ::PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    // The popup has to be gone before the search below, which accepts any dialog of the process
    // except the sheet and could otherwise take the popup itself.
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(popup); }));
    HWND colours = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND window : m_web.TopWindows())
            if (window != m_sheet && lktest::ClassName(window) == "#32770") colours = window;
        return colours != nullptr;
    })) << "no colour dialog";
    BrowserProcess::PressButton(colours, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(colours); }));
    PressOk();
    EXPECT_EQ(Value("Anchor Color"), ",,");
}

// Unlike an untouched item, which is written as ",,", an item set by the Defaults button is stored
// with its values spelled out.
TEST_F(AppearancePage, DefaultsWriteEveryItemsOwnDefaults) {
    Notify(kDefaultsButton, BN_CLICKED);
    PressOk();
    // Colours are stored as decimal COLORREF numbers, and these two depend on the system's
    // settings, so they are worked out at run time. The fixed ones below read the same way:
    // 16711680 is 0xFF0000, pure blue; 8421376 is 0x808000, blue and green at half strength; 200
    // is a dark red.
    const std::string text = std::to_string(::GetSysColor(COLOR_BTNTEXT));
    const std::string face = std::to_string(::GetSysColor(COLOR_BTNFACE));
    const struct {
        const char* name;
        std::string value;
    } expected[] = {
        {"Standard Text", "Times New Roman,12," + text},
        {"Fixed Space Text", "Courier New,10," + text},
        {"Anchor Color", "Times New Roman,12,16711680"},
        {"Visited Anchor Color", "Times New Roman,12,8421376"},
        {"Active Anchor Color", "Times New Roman,12,200"},
        {"Background Color", ",0," + face},
    };
    for (const auto& item : expected) EXPECT_EQ(Value(item.name), item.value) << item.name;
}

TEST_F(AppearancePage, TypedSizesOutsideTheRangeAreRefused) {
    const struct {
        const char* typed;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"30", "12", ",,"},  // too large: the item's size comes back
        {"4", "4", ",,"},    // too small: the text stays, the item keeps its size
        {"14", "14", ",14,"},
    };
    // All cases run on one open page, so each starts from the text and size that the one before
    // left. The accepted size comes last and is the one that OK stores.
    for (const auto& c : cases) {
        ::SendMessageTimeoutA(Control(kSizeBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed),
                              SMTO_ABORTIFHUNG, 10000, nullptr);
        // Setting the text does not move the focus, so the loss of focus at which the page judges
        // the typed size is reported by hand.
        Notify(kSizeBox, CBN_KILLFOCUS);
        EXPECT_EQ(WindowText(Control(kSizeBox)), c.shown) << c.typed;
    }
    PressOk();
    EXPECT_EQ(Value("Standard Text"), ",14,");
    EXPECT_EQ(Value("Anchor Color"), ",14,");  // the anchors follow the standard text's size
    EXPECT_EQ(Value("Fixed Space Text"), ",,");
}

TEST_F(AppearancePage, AnchorsFollowTheStandardFace) {
    const int faces = static_cast<int>(m_web_send(Control(kFaceList), CB_GETCOUNT));
    // The test picks index 1, so the list needs at least two faces.
    ASSERT_GT(faces, 1) << "no TrueType faces offered";
    m_web_send(Control(kFaceList), CB_SETCURSEL, 1);
    Notify(kFaceList, CBN_SELCHANGE);
    // The name is read back from the list because the installed faces differ between machines.
    const std::string face = WindowText(Control(kFaceList));
    ASSERT_FALSE(face.empty());
    PressOk();
    for (const char* name : {"Standard Text", "Anchor Color", "Visited Anchor Color", "Active Anchor Color"})
        EXPECT_EQ(Value(name), face + ",,") << name;
    EXPECT_EQ(Value("Fixed Space Text"), ",,");
    EXPECT_EQ(Value("Background Color"), ",,");
}

TEST_F(AppearancePage, StoredValuesShowAndFixedFacesAreOffered) {
    // SetUp has already opened a sheet on the old values. That browser is ended first, then the
    // registry is filled and a new one started, which reads what was stored.
    m_web.Kill();
    BrowserRegistry::SetString(kAppearance, "Fixed Space Text", "Nowhere Mono,9,");
    BrowserRegistry::SetString(kAppearance, "Standard Text", "No commas");
    SetUp();
    EXPECT_EQ(WindowText(Control(kSizeBox)), "12");  // a value without commas reads as the defaults
    ChooseItem(kFixedText);
    // The size is taken from "Nowhere Mono,9," even though no such face is installed: the fields
    // are read independently.
    EXPECT_EQ(WindowText(Control(kSizeBox)), "9");
    // A face that is not installed selects the first of the list.
    EXPECT_EQ(Selected(kFaceList), 0);
    EXPECT_GT(m_web_send(Control(kFaceList), CB_GETCOUNT), 0);
}

TEST_F(AppearancePage, PreviewClicksSelectTheItemUnderThem) {
    // Where "anchor." lies: after "Standard text, " in the standard face at 12 points.
    HDC screen = ::GetDC(nullptr);
    LOGFONTA font{};
    // A negative height asks for the height of the characters without the extra leading. At 96
    // dots per inch, 12 points give -(12 * 96) / 72 = -16.
    font.lfHeight = -(12 * ::GetDeviceCaps(screen, LOGPIXELSX)) / 72;
    lstrcpyA(font.lfFaceName, "Times New Roman");
    HFONT standard = ::CreateFontIndirectA(&font);
    HGDIOBJ old = ::SelectObject(screen, standard);
    // DT_CALCRECT draws nothing and only stretches this rectangle, so its right edge becomes the
    // width of the text and its bottom the line's height. The trailing blank is measured too,
    // which puts the right edge where "anchor." begins.
    RECT first{0, 0, 0, 0};
    ::DrawTextA(screen, "Standard text, ", -1, &first, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(screen, old);
    ::DeleteObject(standard);
    ::ReleaseDC(nullptr, screen);

    const struct {
        int x, y;
        int list;  // what the item list shows afterwards
    } cases[] = {
        {kPreviewOrigin + first.right + 6, kPreviewOrigin + first.bottom / 2, kAnchorColor},
        {kPreviewOrigin + 4, kPreviewOrigin + first.bottom / 2, kStandardText},
        {300, 150, kBackgroundColor},
        {kPreviewOrigin + 16, kPreviewOrigin + 105 + 16, -1},  // the icon names no item
    };
    // The order matters: the background is clicked before the icon, and the checks after the loop
    // rely on it still being the edited item. For the icon the point is (24, 129), and the -1
    // expected there is CB_ERR, a list with nothing selected.
    for (const auto& c : cases) {
        ClickPage(c.x, c.y);
        EXPECT_EQ(Selected(kItemList), c.list) << c.x << "," << c.y;
    }
    // After the icon the page still edits the background item: its colour only.
    EXPECT_FALSE(::IsWindowEnabled(Control(kFaceList)));
    EXPECT_TRUE(::IsWindowEnabled(Control(kColorButton)));

    // Inline images off: the icon goes, and the click there is the background's.
    m_web_send(Control(kInlineImages), BM_SETCHECK, BST_UNCHECKED);
    // BM_SETCHECK changes the mark without telling the page, so the click is reported separately.
    Notify(kInlineImages, BN_CLICKED);
    ClickPage(kPreviewOrigin + 16, kPreviewOrigin + 105 + 16);
    EXPECT_EQ(Selected(kItemList), kBackgroundColor);
    // Selecting items edits nothing, so the check box is the only change that this OK has to
    // announce.
    BroadcastListener listener;
    PressOk();
    EXPECT_EQ(BrowserRegistry::GetInt(kAppearance, "Display Inline Images"), 0u);
    EXPECT_TRUE(listener.Heard()) << "no broadcast when only the images setting changed";
}

TEST_F(AppearancePage, PreviewPaintsTheItemColours) {
    int width = 0, height = 0;
    const auto sheetPixels = m_web.Pixels(m_sheet, width, height);
    POINT origin{0, 0};
    ::MapWindowPoints(m_page, m_sheet, &origin, 1);
    // The scan below goes up to x = 319 on the page. A narrower picture would make the index run
    // over into the next row and read the wrong pixels.
    ASSERT_GT(width, origin.x + 320);
    // Turns a point of the page into an index into the sheet's picture, which is stored row by
    // row. With the page at (10, 30) in a sheet 400 pixels wide, (300, 150) becomes 180 * 400 +
    // 310 = 72310.
    const auto at = [&](int x, int y) {
        return sheetPixels[static_cast<size_t>(origin.y + y) * static_cast<size_t>(width) +
                           static_cast<size_t>(origin.x + x)];
    };
    // The preview's background is the button face colour by default, framed at (7, 7).
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // A COLORREF has red in its lowest byte and a captured pixel has blue there, so the two are
    // swapped: 0xC8D0D4 becomes 0xD4D0C8.
    const std::uint32_t expected = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(at(300, 150), expected);
    // Somewhere in the first line the anchor blue shows.
    bool blue = false;
    // Starts at the preview's origin, row 8, and stays above row 30, so the blue has to come from
    // the first line of text.
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 320; ++x)
            if (at(x, y) == 0x0000FF) blue = true;
    EXPECT_TRUE(blue);
}

}  // namespace
