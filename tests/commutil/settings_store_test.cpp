// The settings store through lkmutili.dll and LKUTIL.dll, on the real registry of a fresh prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lkmutili.h"

// Gives the module whose resources hold the tables numbered from 5000 on. The linkage and the
// calling convention must match the export, or the import does not resolve.
extern "C" HINSTANCE __stdcall GetIniResourceHInst();

namespace {

using Bytes = std::vector<BYTE>;

constexpr WORD kUser = DU_CURRENTUSER;
// The expected keys below are written relative to this path. It ends in a backslash so that they
// can be appended directly.
const std::string kSuite = "Software\\Vorlane\\";

// A value as the registry holds it, with its type and raw bytes, so that tests can check the
// stored form and not only what the library reads back.
struct Stored {
    DWORD type = 0;
    Bytes data;
    // Reads up to the first zero byte, so the data must hold one unless it is empty.
    std::string Text() const {
        return data.empty() ? "" : std::string(reinterpret_cast<const char*>(data.data()));
    }
    // Copies at most 4 bytes over a zeroed number. Shorter data fills the low bytes, since Windows
    // is little-endian, and empty data gives 0.
    DWORD Number() const {
        DWORD v = 0;
        std::memcpy(&v, data.data(), data.size() < 4 ? data.size() : 4);
        return v;
    }
};

// Goes straight to the registry. A get through the library may write a default back and so change
// what the test wants to look at. A missing key and a missing value both give nullopt.
std::optional<Stored> ReadValue(const std::string& key, const std::string& name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    Stored stored;
    DWORD size = 0;
    std::optional<Stored> result;
    // The first query asks for type and size only; the second fills a buffer of that size.
    if (RegQueryValueExA(opened, name.c_str(), nullptr, &stored.type, nullptr, &size) == ERROR_SUCCESS) {
        stored.data.resize(size);
        RegQueryValueExA(opened, name.c_str(), nullptr, &stored.type, stored.data.data(), &size);
        result = stored;
    }
    RegCloseKey(opened);
    return result;
}

// Opens without creating, so asking about a key does not bring it into being.
bool KeyExists(const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// Stands for another program that writes the registry, bypassing the library. The size counts the
// closing zero of a text: "12" is passed with 3. A failed ASSERT leaves this function but not the
// calling test.
void WriteValue(const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &created, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(created, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(created);
}

// Takes no reference on the module, so there is nothing to free. The result is null if the library
// is not loaded, which SetUp checks first.
HMODULE Library() {
    return GetModuleHandleA("lkmutili.dll");
}

// Registration is repeated for each test, because a test may free tables and registering one that
// is already present succeeds. The tests also use 24900, 24908 and 24931, which are not in these
// lists and so have to be registered before SetUp runs.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Library(), nullptr);
        for (const WORD table : {25099, 25104, 25108, 25130, 25131, 25149, 25170}) {
            ASSERT_TRUE(duRegisterIniResource(Library(), table)) << table;
        }
        // These tables live in the other module, so they are registered with its handle.
        for (const WORD table : {5000, 5100, 5200, 5201, 5375}) {
            ASSERT_TRUE(duRegisterIniResource(GetIniResourceHInst(), table)) << table;
        }
    }
};

// The last parameter carries the address of the caller's counter. TRUE keeps the enumeration
// going; FALSE would stop it at the first table.
BOOL CALLBACK CountTable(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST_F(SettingsStore, EachModuleCarriesItsTables) {
    int own = 0, runTime = 0;
    // Tables are resources of type 514, named by their table number.
    EnumResourceNamesA(Library(), MAKEINTRESOURCEA(514), CountTable, reinterpret_cast<LONG_PTR>(&own));
    EnumResourceNamesA(GetIniResourceHInst(), MAKEINTRESOURCEA(514), CountTable,
                       reinterpret_cast<LONG_PTR>(&runTime));
    // The library carries more tables than the seven that SetUp registers from it.
    EXPECT_EQ(own, 13);
    EXPECT_EQ(runTime, 5);
}

// Defaults as the tables must hold them, read on an empty registry and left there afterwards.
TEST_F(SettingsStore, MissingValuesYieldTheirDefaultsAndAreWrittenBack) {
    // The category completes the key's name: "2" leads to CreditCards\Card2 and "3" to
    // Modems\Modem3. An empty one leaves the key as the table gives it.
    struct StringCase {
        WORD table, item;
        const char* cat;
        const char* key;
        const char* name;
        const char* value;
    } strings[] = {
        {25130, 25116, "0", "Orbitline\\7.0\\Locations\\Location0", "Name", "Default"},
        {25130, 25129, "0", "Orbitline\\7.0\\Locations\\Location0", "IntlAccess", "011"},
        {25130, 25118, "0", "Orbitline\\7.0\\Locations\\Location0", "Country", "1"},
        {25108, 25109, "2", "Orbitline\\7.0\\CreditCards\\Card2", "Name", "Default Card"},
        {25131, 25133, "3", "Orbitline\\7.0\\Modems\\Modem3", "ComPort", "COM1"},
        {24931, 24932, "", "Orbitline\\7.0\\Orbitline", "CommonPath", ""},
        {24900, 24905, "", "Telvio\\7.0\\Telvio", "UserName", ""},
        {5100, 5332, "", "Linkora\\7.0\\Phonebook", "DefaultModem", "Hayes compatible high-speed"},
        {5200, 5366, "", "Linkora\\7.0\\Folders", "HelpFile", ""},
        {5000, 5144, "", "Linkora\\7.0\\General", "AppWindow", "0,0"},
    };
    for (const auto& c : strings) {
        // Some defaults are empty, so the junk is needed to see that the call has replaced the
        // text.
        DString value("junk");
        EXPECT_TRUE(duGetStringCat(value, kUser, c.table, c.item, c.cat, "")) << c.name;
        EXPECT_STREQ(value, c.value);
        // The get alone must have created the key and the value, even where the default is an
        // empty text.
        const auto stored = ReadValue(kSuite + c.key, c.name);
        ASSERT_TRUE(stored) << c.key << " " << c.name;
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored->Text(), c.value);
    }
    // ViewMode (33117) and TelvioDelay (60000) exceed 32767, so a signed 16-bit step on the way
    // would change them.
    struct NumberCase {
        WORD table, item;
        const char* key;
        const char* name;
        DWORD value;
    } numbers[] = {
        {25099, 25101, "Orbitline\\7.0\\Locations", "CurrentLocation", 1},
        {25099, 25102, "Orbitline\\7.0\\Locations", "NextLocationID", 2},
        {25104, 25105, "Orbitline\\7.0\\CreditCards", "CardCount", 0},
        {25149, 25152, "Orbitline\\7.0\\Modems", "NextModemID", 1},
        {25170, 25171, "Orbitline\\7.0\\Debug", "DisableTapi", 0},
        {5100, 5110, "Linkora\\7.0\\Phonebook", "ViewMode", 33117},
        {5100, 5139, "Linkora\\7.0\\Phonebook", "TelvioDelay", 60000},
        {5375, 5376, "Linkora\\7.0\\New Session Wizard", "Linkora Wizard Flag", 1},
    };
    for (const auto& c : numbers) {
        // The direct form returns the value itself and so has no way to report a failure; the
        // stored value is checked for that reason too.
        EXPECT_EQ(duGetDWordDirect(kUser, c.table, c.item), c.value) << c.name;
        const auto stored = ReadValue(kSuite + c.key, c.name);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(stored->Number(), c.value);
    }
}

TEST_F(SettingsStore, CatAndSuffixAddressPerRecordKeysAndValues) {
    // Table 25130 carries another table's id in its first word; it is still found as 25130.
    EXPECT_TRUE(duPutStringCat(kUser, 25130, 25116, "Office", "4", ""));
    // The category "4" completes the key name and the empty suffix leaves the value name as it is.
    EXPECT_EQ(ReadValue(kSuite + "Orbitline\\7.0\\Locations\\Location4", "Name")->Text(), "Office");
    EXPECT_TRUE(duPutShortCat(kUser, 25108, 25115, 7, "1", "6"));
    // Both parts are in use here: category "1" selects the key Card1 and suffix "6" the value
    // Sequence6. Swapping the two would address Card6 and Sequence1.
    EXPECT_EQ(ReadValue(kSuite + "Orbitline\\7.0\\CreditCards\\Card1", "Sequence6")->Number(), 7u);
    short step = 0;
    EXPECT_TRUE(duGetShortCat(&step, kUser, 25108, 25115, "1", "6"));
    EXPECT_EQ(step, 7);
}

TEST_F(SettingsStore, StringPutOfTheProductTableMirrorsIntoWinIni) {
    // The put has two targets, the registry value and an entry in win.ini, and both are checked
    // below.
    EXPECT_TRUE(duPutString(kUser, 24900, 24905, "Ann"));
    EXPECT_EQ(ReadValue(kSuite + "Telvio\\7.0\\Telvio", "UserName")->Text(), "Ann");
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    char mirrored[64] = {};
    GetPrivateProfileStringA("Telvio", "UserName", "", mirrored, sizeof mirrored,
                             (std::string(windows) + "\\win.ini").c_str());
    EXPECT_STREQ(mirrored, "Ann");
    // Other tables do not mirror.
    EXPECT_TRUE(duPutString(kUser, 24908, 24910, "Bob"));
    // The default passed is an empty text, so an empty result means that there is no such entry.
    GetPrivateProfileStringA("Linkora", "UserName", "", mirrored, sizeof mirrored,
                             (std::string(windows) + "\\win.ini").c_str());
    EXPECT_STREQ(mirrored, "");
}

TEST_F(SettingsStore, NumbersAreDwordsWhateverTheCallersWidth) {
    EXPECT_TRUE(duPutShort(kUser, 5100, 5152, -1));
    // The short is widened without its sign: -1 is 0xFFFF and is stored as 65535, not as
    // 0xFFFFFFFF. Reading takes the low 16 bits, which gives -1 again.
    EXPECT_EQ(ReadValue(kSuite + "Linkora\\7.0\\Phonebook", "YSplitter")->Number(), 65535u);
    short back = 0;
    EXPECT_TRUE(duGetShort(&back, kUser, 5100, 5152));
    EXPECT_EQ(back, -1);
    EXPECT_TRUE(duPutDWord(kUser, 5100, 5152, 0x1FF));
    char narrow = 0;
    EXPECT_TRUE(duGetChar(&narrow, kUser, 5100, 5152));
    // A plain char may be signed, and then 0xFF reads as -1; the cast makes the comparison one of
    // bytes. Of 0x1FF only the low byte is left.
    EXPECT_EQ(static_cast<unsigned char>(narrow), 0xFF);
    EXPECT_TRUE(duPutDWord(kUser, 5100, 5152, 0x12345));
    WORD word = 0;
    EXPECT_TRUE(duGetWord(&word, kUser, 5100, 5152));
    // A value too large for the caller's type is cut and not refused: 0x12345 loses its upper
    // half, and the call still succeeds.
    EXPECT_EQ(word, 0x2345);
    // A text where a number belongs is replaced by the number's default.
    WriteValue(kSuite + "Linkora\\7.0\\Phonebook", "SortMode", REG_SZ, "12", 3);
    // The text "12" is not converted to a number. The result is 133, and the stored value changes
    // its type to REG_DWORD.
    EXPECT_EQ(duGetIntDirect(kUser, 5100, 5108), 133);
    EXPECT_EQ(ReadValue(kSuite + "Linkora\\7.0\\Phonebook", "SortMode")->type, static_cast<DWORD>(REG_DWORD));
    // A numeric get of a non-numeric item fails and leaves 0.
    int value = 5;
    EXPECT_FALSE(duGetInt(&value, kUser, 5100, 5122));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(duPutInt(kUser, 5100, 5122, 1));
}

TEST_F(SettingsStore, PathsGetOneClosingBackslash) {
    DString path;
    EXPECT_TRUE(duGetPath(path, kUser, 24900, 24901));
    // The default is empty, and the closing backslash is added to it all the same. The text
    // written back has it as well.
    EXPECT_STREQ(path, "\\");
    EXPECT_EQ(ReadValue(kSuite + "Telvio\\7.0\\Telvio", "Fax Path")->Text(), "\\");
    EXPECT_TRUE(duPutPath(kUser, 24900, 24901, "C:\\fax"));
    EXPECT_TRUE(duGetPath(path, kUser, 24900, 24901));
    // The path was put without a closing backslash, and the get yields exactly one.
    EXPECT_STREQ(path, "C:\\fax\\");
    DString undefined("C:\\x");
    // The item does not exist, so the call fails, but the caller's own text still gets its
    // backslash. A failed get therefore does not leave the string as it was.
    EXPECT_FALSE(duGetPath(undefined, kUser, 24900, 24999));
    EXPECT_STREQ(undefined, "C:\\x\\");
}

TEST_F(SettingsStore, TooSmallGetsLeaveStoredValuesAlone) {
    const std::string general = kSuite + "Linkora\\7.0\\General";
    const Bytes twelve(12, 0xAB);
    WriteValue(general, "StartWin", REG_BINARY, twelve.data(), 12);
    BYTE out[12] = {};
    // 12 bytes are stored and 10 asked for. The call must fail without taking the mismatch for
    // damage and writing the default over the value.
    EXPECT_FALSE(duGetBinary(out, kUser, 5000, 5002, 10));
    EXPECT_EQ(ReadValue(general, "StartWin")->data, twelve);
    // Asking for the default's length replaces the odd value with the default.
    EXPECT_TRUE(duGetBinary(out, kUser, 5000, 5002, 1));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(ReadValue(general, "StartWin")->data, Bytes{0});

    const std::string folders = kSuite + "Linkora\\7.0\\Folders";
    // The compiler adds a zero to the two written here, so the list ends in two zero bytes and
    // takes 6 + 7 + 1 = 14 bytes.
    const char list[] = "first\0second\0";
    WriteValue(folders, "PhoneBook", REG_MULTI_SZ, list, sizeof list);
    BYTE small[8] = {};
    // 8 bytes cannot hold the 14, so the call fails and the stored list keeps its full size.
    EXPECT_FALSE(duGetMultiString(small, kUser, 5201, 5202, sizeof small));
    EXPECT_EQ(ReadValue(folders, "PhoneBook")->data.size(), sizeof list);
    BYTE big[32];
    std::memset(big, 0x55, sizeof big);
    EXPECT_TRUE(duGetMultiString(big, kUser, 5201, 5202, sizeof big));
    EXPECT_EQ(std::memcmp(big, list, sizeof list), 0);

    // With its closing zero the text takes 70001 bytes, more than a 16-bit length can express. The
    // get fails, the caller's string stays as it was and the stored value is not replaced.
    const std::string huge(70000, 'x');
    WriteValue(folders, "User", REG_SZ, huge.c_str(), static_cast<DWORD>(huge.size() + 1));
    DString text("before");
    EXPECT_FALSE(duGetString(text, kUser, 5200, 5203));
    EXPECT_STREQ(text, "before");
    EXPECT_EQ(ReadValue(folders, "User")->data.size(), huge.size() + 1);
}

TEST_F(SettingsStore, MultiStringDefaultsEndInTwoZeroBytes) {
    BYTE out[4];
    // The filler shows that both zero bytes come from the call.
    std::memset(out, 0x55, sizeof out);
    EXPECT_TRUE(duGetMultiString(out, kUser, 5201, 5202, sizeof out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    BYTE one[1] = {0x55};
    // The empty list already needs two bytes, so a buffer of one is refused.
    EXPECT_FALSE(duGetMultiString(one, kUser, 5201, 5202, 1));
    const char list[] = "a\0bc\0";
    // The length passed covers both closing zeros: 2 + 3 + 1 = 6 bytes.
    EXPECT_TRUE(duPutMultiString(kUser, 5201, 5202, list, sizeof list));
    BYTE back[16] = {};
    EXPECT_TRUE(duGetMultiString(back, kUser, 5201, 5202, sizeof back));
    EXPECT_EQ(std::memcmp(back, list, sizeof list), 0);
}

TEST_F(SettingsStore, BinaryAndBufferCalls) {
    // The first save into a key that does not exist yet is kept, though longer than the default.
    const Bytes forty(40, 0x5A);
    EXPECT_TRUE(duPutBinary(kUser, 5000, 5021, forty.data(), 40));
    EXPECT_EQ(ReadValue(kSuite + "Linkora\\7.0\\General", "ScriptHistory")->data, forty);
    WORD length = 0;
    EXPECT_TRUE(duGetBinaryLen(&length, kUser, 5000, 5021, FALSE));
    EXPECT_EQ(length, 40);
    DBuffer buffer;
    EXPECT_TRUE(duGetBuffer(buffer, kUser, 5000, 5021));
    // The buffer takes on the length of the stored data; the caller does not size it beforehand.
    ASSERT_EQ(buffer.GetLength(), 40);
    EXPECT_EQ(std::memcmp(buffer.GetPointer(), forty.data(), 40), 0);

    // An absent value: stored-only gives 0, otherwise the default's length.
    EXPECT_TRUE(duGetBinaryLen(&length, kUser, 5000, 5022, TRUE));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(duGetBinaryLen(&length, kUser, 5000, 5022, FALSE));
    EXPECT_EQ(length, 1);
    EXPECT_TRUE(duGetBuffer(buffer, kUser, 5000, 5002));
    ASSERT_EQ(buffer.GetLength(), 1);
    EXPECT_EQ(buffer.GetPointer()[0], 0);
    BYTE out[40];
    // Here too the value is absent, but the get for 40 bytes fails, and no default is written back
    // on the way.
    EXPECT_FALSE(duGetBinary(out, kUser, 5000, 5023, 40));
    EXPECT_FALSE(ReadValue(kSuite + "Linkora\\7.0\\General", "ClipboardHistory"));

    // Lengths are 16 bits: a larger buffer is refused, not stored with a wrapped length.
    DBuffer large(70000);
    // 70000 - 65536 = 4464 would be the wrapped length, and a put that used it would replace the
    // 40 bytes with a cut value.
    EXPECT_FALSE(duPutBuffer(kUser, 5000, 5021, large));
    EXPECT_EQ(ReadValue(kSuite + "Linkora\\7.0\\General", "ScriptHistory")->data, forty);
    const Bytes big(70000, 1);
    WriteValue(kSuite + "Linkora\\7.0\\General", "KeyMapHistory", REG_BINARY, big.data(), 70000);
    // The same limit holds for values that are already stored: 70000 does not fit into the WORD,
    // so the call fails instead of reporting 4464.
    EXPECT_FALSE(duGetBinaryLen(&length, kUser, 5000, 5379, FALSE));
}

TEST_F(SettingsStore, CachedKeysSurviveAKeyBeingRecreatedElsewhere) {
    const std::string key = kSuite + "Orbitline\\7.0\\Orbitline";
    EXPECT_TRUE(duPutString(kUser, 24931, 24932, "C:\\first\\"));
    DString value;
    // Put and get have both used the key by now, so a handle that the library keeps for it is open
    // before the key is deleted.
    EXPECT_TRUE(duGetString(value, kUser, 24931, 24932));
    EXPECT_STREQ(value, "C:\\first\\");
    // Someone else deletes the key and writes it anew.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    // The 11 bytes are the ten characters of the path and the closing zero.
    WriteValue(key, "CommonPath", REG_SZ, "C:\\second\\", 11);
    // A handle opened before the deletion stays bound to the deleted key and cannot read the new
    // one, so the library has to open the key again.
    EXPECT_TRUE(duGetString(value, kUser, 24931, 24932));
    EXPECT_STREQ(value, "C:\\second\\");
}

TEST_F(SettingsStore, DeletingASectionRemovesItsWholeTree) {
    // Reading is enough to create the key, because the default is written back. The deletion below
    // needs something to remove.
    EXPECT_EQ(duGetIntDirect(kUser, 25099, 25100), 1);
    DString name;
    EXPECT_TRUE(duGetStringCat(name, kUser, 25130, 25116, "0", ""));
    const std::string locations = kSuite + "Orbitline\\7.0\\Locations";
    ASSERT_TRUE(KeyExists(locations + "\\Location0"));
    // The call names table 25099 only, yet Location0 goes as well: table 25130 keeps its records
    // in subkeys of the same key.
    EXPECT_TRUE(duRegDeleteSection(kUser, 25099));
    EXPECT_FALSE(KeyExists(locations));
    // A section that is already gone counts as a failure and not as success.
    EXPECT_FALSE(duRegDeleteSection(kUser, 25099));
    // The next read creates the key again, with its default.
    EXPECT_TRUE(duGetStringCat(name, kUser, 25130, 25116, "0", ""));
    EXPECT_EQ(ReadValue(locations + "\\Location0", "Name")->Text(), "Default");
    // Deleting a value removes just that value. Location0 itself remains until the section call
    // below, which names the record by its category.
    EXPECT_TRUE(duRegDeleteValueCat(kUser, 25130, 25116, "0", ""));
    EXPECT_FALSE(ReadValue(locations + "\\Location0", "Name"));
    EXPECT_FALSE(duRegDeleteValueCat(kUser, 25130, 25116, "0", ""));
    EXPECT_TRUE(duRegDeleteSectionCat(kUser, 25130, "0"));
    EXPECT_FALSE(KeyExists(locations + "\\Location0"));
}

TEST_F(SettingsStore, EnumerationReturnsEachValueAndSubkeyOnce) {
    EXPECT_TRUE(duPutInt(kUser, 25099, 25100, 3));
    EXPECT_TRUE(duPutLong(kUser, 25099, 25102, 9));
    DString name;
    // These gets are made for their side effect: writing back the default name creates Location0
    // and Location1.
    for (const char* cat : {"0", "1"}) EXPECT_TRUE(duGetStringCat(name, kUser, 25130, 25116, cat, ""));

    DUREGENUM values;
    ASSERT_TRUE(duEnumStart(kUser, 25099, 0xFFFF, &values));
    std::vector<std::string> seen;
    DBuffer data;
    // The binary form returns the raw bytes whatever the value's type, so both numbers have length
    // 4, the size of a DWORD.
    while (duEnumNextBinary(&values, name, data))
        seen.push_back(std::string(name) + "=" + std::to_string(data.GetLength()));
    DString a, b;
    // At the end of the values, the text form fails on the same enumeration as well.
    EXPECT_FALSE(duEnumNextString(&values, a, b));
    EXPECT_TRUE(duEnumEnd(&values));
    // Only the two values put above appear. The subkeys are not listed among them, and items that
    // were not read or written have no stored default.
    EXPECT_EQ(seen, (std::vector<std::string>{"LocationCount=4", "NextLocationID=4"}));

    DUREGSUBKEYENUM keys;
    ASSERT_TRUE(duEnumSubKeyStart(kUser, 25099, "", &keys));
    std::vector<std::string> subkeys;
    DString cls;
    while (duEnumSubKeyNext(&keys, name, cls)) subkeys.push_back(std::string(name));
    EXPECT_TRUE(duEnumSubKeyEnd(&keys));
    // Names come without the path of their parent key.
    EXPECT_EQ(subkeys, (std::vector<std::string>{"Location0", "Location1"}));
}

TEST_F(SettingsStore, RegistrationAndFreeing) {
    // Registered already: a second registration with another module changes nothing.
    EXPECT_TRUE(duRegisterIniResource(GetModuleHandleA(nullptr), 25099));
    // Not in the executable, and no default module set.
    EXPECT_FALSE(duRegisterIniResource(nullptr, 4321));
    // Freeing reports whether there was something to free, so the failed registration above must
    // not have left an entry.
    EXPECT_FALSE(duFreeIniResource(4321));
    EXPECT_TRUE(duFreeIniResource(25170));
    EXPECT_FALSE(duFreeIniResource(25170));
    // Freed, the table is looked for in the executable and not found: the calls fail.
    BOOL disabled = 7;
    EXPECT_FALSE(duGetBool(&disabled, kUser, 25170, 25171));
    // A failed numeric get sets the output to 0, so the 7 does not survive.
    EXPECT_EQ(disabled, 0);
    EXPECT_FALSE(duPutBool(kUser, 25170, 25171, 1));
    // With the library as the default module it is found again.
    duRegisterDefaultDLL(Library());
    // The lookup now reaches the library's resources, and no explicit registration is needed for
    // it.
    EXPECT_TRUE(duGetBool(&disabled, kUser, 25170, 25171));
    // The default module holds for the whole process. If it stayed set, tables would still be
    // found after the freeing below and the last get would succeed.
    duRegisterDefaultDLL(nullptr);
    EXPECT_TRUE(duFreeAllIniResources());
    DString value("same");
    EXPECT_FALSE(duGetString(value, kUser, 24900, 24905));
    // A failed string get leaves the caller's text alone, unlike the numeric one above.
    EXPECT_STREQ(value, "same");
}

// The threads write to keys of their own but share the registered tables and whatever the library
// keeps between calls. Results are ignored inside the threads; the check is what the registry
// holds after all of them have ended.
TEST_F(SettingsStore, ConcurrentCallsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string cat = std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                // The thread number times 1000 keeps the values of different threads apart, as i
                // stays below 40. Thread 3 writes 3000 to 3039.
                duPutLongCat(kUser, 25130, 25117, t * 1000 + i, cat.c_str(), "");
                duPutStringCat(kUser, 25130, 25122, DString(("p" + std::to_string(i)).c_str()), cat.c_str(),
                               "");
                long back = 0;
                duGetLongCat(&back, kUser, 25130, 25117, cat.c_str(), "");
                // This item is the same for all threads, so they compete for one value, the first
                // time while its default is still missing.
                duGetIntDirect(kUser, 25099, 25100);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const std::string key = kSuite + "Orbitline\\7.0\\Locations\\Location" + std::to_string(t);
        // Each thread writes its values in rising order, so the last round must be the one left:
        // for thread 3 that is 3039 and "p39".
        EXPECT_EQ(ReadValue(key, "PermID")->Number(), static_cast<DWORD>(t * 1000 + kRounds - 1));
        EXPECT_EQ(ReadValue(key, "Prefix")->Text(), "p" + std::to_string(kRounds - 1));
        // Name was neither read nor written here, so no default may have appeared for it beside
        // the two values in use.
        EXPECT_EQ(ReadValue(key, "Name"), std::nullopt);
    }
}

TEST_F(SettingsStore, SelectorsTheTableDoesNotAllowGiveDefaultsOnly) {
    DString value;
    // The get succeeds with the table's default although the selector is not allowed, so its
    // result does not tell a caller that nothing was stored.
    EXPECT_TRUE(duGetString(value, DU_LOCALMACHINE, 5100, 5333));
    EXPECT_STREQ(value, "COM1");
    // A put has no default to fall back on and fails.
    EXPECT_FALSE(duPutString(DU_LOCALMACHINE, 5100, 5333, "COM2"));
    HKEY opened = nullptr;
    // KeyExists looks under the current user only, so the machine's branch is opened here
    // directly. The open is meant to fail, which leaves no handle to close.
    EXPECT_NE(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kSuite + "Linkora\\7.0\\Phonebook").c_str(), 0, KEY_READ, &opened),
        ERROR_SUCCESS);
}

}  // namespace

namespace {

TEST(SettingsRegistrationTest, ATruncatedTableIsNeverRegistered) {
    HMODULE fixture = LoadLibraryA(LK_PEER_DIR "/settings_fixture.dll");
    ASSERT_NE(fixture, nullptr);
    // The resource is there, so the refusal below is due to its content and not to a table that
    // could not be found.
    ASSERT_NE(FindResourceA(fixture, MAKEINTRESOURCEA(7001), MAKEINTRESOURCEA(514)), nullptr);
    // The second attempt matters: a table that is already registered is accepted without further
    // ado, so an entry left behind by the first failure would make this one succeed.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_FALSE(duRegisterIniResource(fixture, 7001));
    EXPECT_FALSE(duFreeIniResource(7001));
    int value = 9;
    // With the fixture as default module, the get finds the table by itself. This way in must
    // refuse it as well, and the output is set to 0.
    duRegisterDefaultDLL(fixture);
    EXPECT_FALSE(duGetInt(&value, DU_CURRENTUSER, 7001, 7002));
    EXPECT_EQ(value, 0);
    // The refused table must not have led to a key being created either.
    EXPECT_FALSE(KeyExists("Software\\Fixture\\Broken"));
    // Clears the process-wide setting, so that later lookups do not reach the fixture's tables.
    duRegisterDefaultDLL(nullptr);
}

}  // namespace
