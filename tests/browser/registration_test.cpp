// web.exe's registration and unregistration switches, read back from the registry of the
// prefix the program ran in.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "browser_process.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;

// The braces are part of the string, since it serves as a key name under CLSID, as a value name,
// and as the tail of the URL type entries.
constexpr char kClassId[] = "{6F1A2B3C-4D5E-11CF-8A9B-00A0C9D1E2F3}";
const std::string kClassKey = std::string("CLSID\\") + kClassId;
const std::string kMachineProduct = "SOFTWARE\\Vorlane\\Wavefarer";
const std::string kMachineSections = kMachineProduct + "\\CurrentVersion";
const std::string kUserProduct = "Software\\Vorlane\\Wavefarer";

// Failure to open for any reason reads as absent, so a false result means "could not be opened for
// reading".
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

// A null name reads the key's default value. A missing key, a missing value, a type other than
// REG_SZ and data over 2047 bytes all give nullopt, while a value that exists but is empty gives
// "". The tests rely on that difference: comparing nullopt with a string for equality fails, and
// comparing it for inequality passes.
std::optional<std::string> Text(HKEY root, const std::string& path, const char* name = nullptr) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char text[2048] = {};
    // One byte is held back so that the zeroed buffer still ends the string when the stored data
    // has no terminator of its own.
    DWORD type = 0, size = sizeof text - 1;
    const LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::string(text);
}

// Creates the key with any missing parents, or opens it if it exists, leaving its other values
// alone. A null name sets the default value. The function returns void because ASSERT_EQ needs
// that, and a failed assertion leaves only this helper, not the calling test.
void SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(key);
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char may hold.
    for (char& c : text) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Runs the program with a switch; it must end by itself, successfully, without showing a window.
void RunSwitch(const char* word) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(word));
    // Lives outside the lambda so that a window seen in one poll is remembered even if it has gone
    // by the next.
    bool windowShown = false;
    const bool ended = lktest::WaitFor(
        [&] {
            // Windows are looked at before the running state, so the poll that ends the wait has
            // looked for them too.
            windowShown = windowShown || !web.TopWindows().empty();
            return !web.Running();
        },
        20000);
    // Stops here on a timeout, so the exit code is asked for only once the process is known to
    // have ended.
    ASSERT_TRUE(ended) << word << " did not end";
    EXPECT_EQ(web.WaitForExit(), 0u) << word;
    EXPECT_FALSE(windowShown) << word << " showed a window";
}

TEST(Registration, SwitchWritesTheTypesTheServerClassAndTheCursor) {
    RunSwitch("/Register");
    // The program's folder as the program itself sees it, on the drive that maps the file system.
    std::string program = Lower("z:" + std::string(LK_BIN_DIR) + "\\web.exe");
    // The build folder may be spelled with forward slashes: /build/bin becomes
    // z:\build\bin\web.exe, the form the registry entries are compared with. Both sides are
    // lowered, so case does not count.
    for (char& c : program) {
        if (c == '/') c = '\\';
    }
    // Each key is relative to HKEY_CLASSES_ROOT, and each value is that key's default value.
    const struct {
        std::string key;
        std::string value;
    } kExpected[] = {
        {".Web", "VorlaneWeb"},
        {".htm", "VorlaneHTMLFile"},
        {".html", "VorlaneHTMLFile"},
        {"VorlaneWeb", "Web Page"},
        {"VorlaneWeb\\shell\\open", "&Connect"},
        {"VorlaneWeb\\CLSID", kClassId},
        {"VorlaneWeb\\protocol\\StdFileEditing\\verb\\0", "&Connect"},
        {"VorlaneHTMLFile", "HTML File"},
        {kClassKey, "Web Page"},
        {kClassKey + "\\Verb\\0", "&Connect,0,2"},
        {kClassKey + "\\AuxUserType\\2", "Page"},
        {kClassKey + "\\InProcHandler32", "ole32.dll"},
        {kClassKey + "\\MiscStatus", "32"},
        {kClassKey + "\\ProgID", "VorlaneWeb"},
    };
    for (const auto& entry : kExpected)
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, entry.key), entry.value) << entry.key;
    // Only the key's presence is checked here, not a value.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + "\\Insertable"));

    // The server's path stands bare; the shell's commands quote it.
    EXPECT_EQ(Lower(Text(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32").value_or("")), program);
    EXPECT_EQ(Lower(Text(HKEY_CLASSES_ROOT, "VorlaneWeb\\shell\\open\\command").value_or("")),
              "\"" + program + "\" /file %1");
    EXPECT_EQ(Lower(Text(HKEY_CLASSES_ROOT, "VorlaneHTMLFile\\shell\\open\\command").value_or("")),
              "\"" + program + "\" %1");
    // The icon index stands outside the closing quote, after the comma.
    EXPECT_EQ(Lower(Text(HKEY_CLASSES_ROOT, "VorlaneHTMLFile\\DefaultIcon").value_or("")),
              "\"" + program + "\",3");

    // The scheme is the value's name, and its data is the digit 1 directly followed by the class
    // id, as in 1{6F1A2B3C-...}.
    for (const char* scheme : {"http", "https"})
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kMachineSections + "\\URLTypes", scheme),
                  std::string("1") + kClassId);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kMachineSections + "\\CLSID", kClassId), "VorlaneWeb");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kMachineSections + "\\Schemes\\VorlaneWeb0", "Command"),
              "View Web Page");

    // The hand cursor is shipped into the extension folder and named as the system's up-arrow.
    const auto extensions =
        BrowserRegistry::GetString(BrowserRegistry::ProductPath() + "\\General", "ExtensionPath");
    // Must stop the test when the value is missing, since the next line dereferences it.
    ASSERT_TRUE(extensions);
    const std::string cursorPath = *extensions + "\\Web\\Hand.Cur";
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "UpArrow"), cursorPath);
    // Loading the file shows that a usable cursor is at the registered path, which comparing the
    // path alone would not.
    HCURSOR cursor = ::LoadCursorFromFileA(cursorPath.c_str());
    EXPECT_NE(cursor, nullptr) << cursorPath;
    if (cursor) ::DestroyCursor(cursor);
}

TEST(Registration, UnregistrationRemovesWhatRegistrationWrote) {
    RunSwitch("/Register");
    // Shows that there was something to remove, so that the absence checks below mean something.
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, BrowserRegistry::AppPath()));
    RunSwitch("/Unregister");
    for (const std::string& key :
         {std::string("VorlaneWeb"), std::string(".Web"), kClassKey, std::string("VorlaneHTMLFile")})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    // Whatever else an extension holds stays; only the browser's claim on it goes.
    for (const char* extension : {".htm", ".html"})
        EXPECT_NE(Text(HKEY_CLASSES_ROOT, extension), "VorlaneHTMLFile") << extension;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserProduct)) << "the profile and General stay";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Vorlane"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineProduct));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorlane"));
    // The value itself must remain, emptied: a deleted one would read as nullopt and fail here.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "UpArrow"), "");
}

TEST(Registration, UnregistrationLeavesOtherProgramsEntries) {
    RunSwitch("/Register");
    // The neighbours are planted between the two runs, since registration writes some of the same
    // keys and would replace the default value given to .htm below.
    const std::string schemes = kMachineSections + "\\Schemes";
    const std::string urlTypes = kMachineSections + "\\URLTypes";
    // Neighbours: another program's class, handlers and URL type, a profile beside the browser's,
    // an extension with a value of its own, and one claimed by the old class name.
    SetText(HKEY_LOCAL_MACHINE, kMachineSections + "\\CLSID", "{00000000-1111-2222-3333-444444444444}",
            "Other");
    // Three near matches for the handler name: the bare name and Other0 must survive, while index
    // 7 must go just as the registered index 0 does.
    SetText(HKEY_LOCAL_MACHINE, schemes + "\\VorlaneWeb", "Command", "exact name");
    SetText(HKEY_LOCAL_MACHINE, schemes + "\\VorlaneWeb7", "Command", "a later index");
    SetText(HKEY_LOCAL_MACHINE, schemes + "\\Other0", "Command", "other");
    SetText(HKEY_LOCAL_MACHINE, urlTypes, "gopher", "1{00000000-1111-2222-3333-444444444444}");
    // Differs from the registered form in its leading digit and in the case of the class id, yet
    // must still be recognised as the browser's and removed.
    SetText(HKEY_LOCAL_MACHINE, urlTypes, "ftp", std::string("0") + Lower(kClassId));
    SetText(HKEY_CURRENT_USER, kUserProduct + "\\CurrentVersion\\Other\\Settings", "Kept", "1");
    // Adds a named value beside the default one that registration wrote, so the key has a reason
    // to outlive the browser's claim.
    SetText(HKEY_CLASSES_ROOT, ".html", "Content Type", "text/html");
    SetText(HKEY_CLASSES_ROOT, ".htm", nullptr, "WavefarerHTMLFile");
    SetText(HKEY_CLASSES_ROOT, "WavefarerHTMLFile", nullptr, "HTML File");
    SetText(HKEY_CLASSES_ROOT, ".txt", nullptr, "txtfile");

    RunSwitch("/Unregister");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "WavefarerHTMLFile"));
    EXPECT_NE(Text(HKEY_CLASSES_ROOT, ".htm"), "WavefarerHTMLFile");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ".html"));
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ".html", "Content Type"), "text/html");
    // The key was just shown to exist, so nullopt here speaks of the default value and not of the
    // key.
    EXPECT_FALSE(Text(HKEY_CLASSES_ROOT, ".html")) << "the default value names the browser no more";
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ".txt"), "txtfile");

    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, schemes + "\\VorlaneWeb"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, schemes + "\\VorlaneWeb0"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, schemes + "\\VorlaneWeb7"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, schemes + "\\Other0"));
    // This entry has the same leading 1 as the browser's own, so only the class id tells them
    // apart.
    EXPECT_TRUE(Text(HKEY_LOCAL_MACHINE, urlTypes, "gopher"));
    for (const char* scheme : {"http", "https", "ftp"})
        EXPECT_FALSE(Text(HKEY_LOCAL_MACHINE, urlTypes, scheme)) << scheme;
    EXPECT_FALSE(Text(HKEY_LOCAL_MACHINE, kMachineSections + "\\CLSID", kClassId));

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, BrowserRegistry::AppPath()));
    // The sibling profile keeps the parent keys alive here, whereas in the previous test they
    // disappear along with the browser's profile.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUserProduct + "\\CurrentVersion\\Other\\Settings"));
}

}  // namespace
