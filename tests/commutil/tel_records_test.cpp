// Locations, calling cards and dial strings through lkmutili.dll, against the registry of a fresh
// prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "lkmutili_telephony.h"

namespace {

constexpr const char* kRoot = "Software\\Vorlane\\Orbitline\\7.0\\";

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kRoot) + path).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string StoredText(const std::string& path, const char* name) {
    char text[256] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, (std::string(kRoot) + path).c_str(), name, RRF_RT_REG_SZ, nullptr,
                     text, &size) != ERROR_SUCCESS)
        return "<missing>";
    return text;
}

TEST(TelRecordsTest, RecordsStartWithTheirInitialValuesAndCopyWhole) {
    CModemData modem;
    EXPECT_EQ(modem.GetPrevKey(), -1);
    EXPECT_EQ(modem.SpeakerMode, 1);
    EXPECT_EQ(modem.SpeakerVolume, 1);
    EXPECT_EQ(modem.GetDevType(), 0);
    EXPECT_EQ(modem.UseTapi, 0);
    EXPECT_EQ(modem.DataStringCount, 0);
    for (const CFaxParameters* fax : {&modem.Fax, &modem.Cell}) {
        const short speeds[] = {fax->MaxTxSupportSpeed, fax->MinTxSupportSpeed, fax->MaxRxSupportSpeed,
                                fax->MinRxSupportSpeed, fax->MaxSpeed,          fax->MinSpeed};
        const short expected[] = {3, 0, 3, 0, 3, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(speeds[i], expected[i]) << i;
        EXPECT_EQ(fax->Class, 0);
        EXPECT_EQ(fax->UseHardwareFlowControl, 1);
        EXPECT_EQ(fax->InitDTESpeed, 14);
        EXPECT_EQ(fax->DTESpeed, 14);
    }

    modem.SetDevType(kModemDeviceTapi);
    EXPECT_NE(modem.IsTapi(), 0);
    EXPECT_EQ(modem.UseTapi, 1);
    modem.SetDevType(kModemDeviceSerial);
    EXPECT_EQ(modem.IsTapi(), 0);
    EXPECT_EQ(modem.UseTapi, 0);

    modem.SetPrevKey(7);
    modem.DataStringCount = 3;
    modem.Data.Reserved = 0x1234;
    modem.Fax.InitString2 = "AT&F";
    const CModemData copy(modem);
    EXPECT_EQ(copy.PrevKey, 7);
    EXPECT_EQ(copy.DataStringCount, 3);
    EXPECT_EQ(copy.Data.Reserved, 0x1234u);
    EXPECT_STREQ(copy.Fax.InitString2, "AT&F");

    // Allocated by the library's own operator new, so another module can delete it.
    CLocationData* location = new CLocationData;
    location->Name = "Office";
    delete location;
}

TEST(TelRecordsTest, NothingStoredGivesTheDefaultLocation) {
    CLocationData location;
    ASSERT_TRUE(duGetCurrentLocation(&location));
    EXPECT_EQ(location.PermID, 1);
    EXPECT_STREQ(location.Name, "Default");
    EXPECT_STREQ(location.Country, "1");
    EXPECT_STREQ(location.LongAccess, "1");
    EXPECT_STREQ(location.IntlAccess, "011");
    EXPECT_EQ(location.ModemID, 1);
    EXPECT_TRUE(KeyExists("Locations\\Location0"));

    CLocationData untouched;
    untouched.Name = "kept";
    EXPECT_FALSE(duReadLocation(1, &untouched));  // equal to the count
    EXPECT_FALSE(duReadLocation(-2, &untouched));
    EXPECT_STREQ(untouched.Name, "kept");

    CLocationData defaults;
    defaults.SetDefaults();
    EXPECT_STREQ(defaults.IntlAccess, "011");
    EXPECT_FALSE(KeyExists("Locations\\Location-1"));
}

TEST(TelRecordsTest, DeletingLeavesAGapThatReadsRefill) {
    CLocationData a, b;
    a.Name = "A";
    a.PermID = 5;
    b.Name = "B";
    b.PermID = 6;
    duWriteLocation(0, &a);
    duWriteLocation(1, &b);
    ASSERT_TRUE(duSetLocationCount(2));
    CLocationData found;
    ASSERT_TRUE(duFindLocation(6, &found));
    EXPECT_STREQ(found.Name, "B");
    EXPECT_FALSE(duFindLocation(9, &found));

    ASSERT_TRUE(duDeleteLocation(0));
    EXPECT_EQ(duGetLocationCount(), 2);
    EXPECT_FALSE(KeyExists("Locations\\Location0"));
    ASSERT_TRUE(duReadLocation(0, &found));
    EXPECT_STREQ(found.Name, "Default");
    EXPECT_TRUE(KeyExists("Locations\\Location0"));
}

TEST(TelRecordsTest, ChangingTheCurrentLocationIsAnnouncedOnce) {
    const UINT message = RegisterWindowMessageA("ZrcLocationChange");
    ASSERT_NE(message, 0u);
    HWND window = CreateWindowExA(0, "STATIC", "listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const auto announcements = [&] {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, window, message, message, PM_REMOVE)) ++count;
        return count;
    };
    duSetCurrentLocationID(1);  // the stored default already
    EXPECT_EQ(announcements(), 0);
    duSetCurrentLocationID(4);
    EXPECT_EQ(announcements(), 1);
    EXPECT_EQ(duGetCurrentLocationID(), 4);
    duSetCurrentLocationID(4);
    EXPECT_EQ(announcements(), 0);
    DestroyWindow(window);
}

TEST(TelRecordsTest, CardNumbersAreStoredScrambledAndReadBack) {
    const struct { const char* number; } cases[] = {{"4111111111111111"}, {"12 34-56"}, {"99ABCD#PTW"}};
    ASSERT_TRUE(duSetCardCount(static_cast<long>(std::size(cases))));
    long n = 0;
    for (const auto& c : cases) {
        CCardData card;
        card.PermID = 10 + n;
        card.CardNumber = c.number;
        duWriteCard(n, &card);
        EXPECT_STREQ(card.CardNumber, c.number);  // the object keeps the plain number
        const std::string stored = StoredText("CreditCards\\Card" + std::to_string(n), "CardNumber");
        ASSERT_EQ(stored.size(), std::string(c.number).size());
        for (size_t i = 0; i < stored.size(); ++i) {
            const char plain = c.number[i];
            if (plain >= '0' && plain <= '9')
                EXPECT_TRUE(stored[i] >= 'A' && stored[i] <= 'Z') << stored;
            else
                EXPECT_EQ(stored[i], plain) << stored;
        }
        CCardData read;
        ASSERT_TRUE(duReadCard(n, &read));
        EXPECT_STREQ(read.CardNumber, c.number);
        ++n;
    }
}

TEST(TelRecordsTest, CardReadsStopAtTheFirstFailure) {
    CCardData card;
    card.Name = "Travel";
    card.AccessNum = "800";
    for (short i = 0; i < kCardSequenceSteps; ++i) card.Sequence[i] = static_cast<short>(i + 1);
    duWriteCard(0, &card);
    ASSERT_TRUE(duSetCardCount(1));
    // A text too long for the store cannot be read.
    const std::string huge(70000, 'x');
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, (std::string(kRoot) + "CreditCards\\Card0").c_str(),
                              "LongAccessNum", REG_SZ, huge.c_str(), static_cast<DWORD>(huge.size() + 1)),
              ERROR_SUCCESS);
    CCardData read;
    EXPECT_FALSE(duReadCard(0, &read));
    EXPECT_STREQ(read.Name, "Travel");
    EXPECT_STREQ(read.AccessNum, "800");
    EXPECT_EQ(read.Sequence[0], 0);  // not reached
    EXPECT_FALSE(duReadCard(1, &read));
}

TEST(TelRecordsTest, FindCardTakesTheLowerPosition) {
    CCardData first, second;
    first.PermID = second.PermID = 3;
    first.Name = "first";
    second.Name = "second";
    duWriteCard(0, &first);
    duWriteCard(1, &second);
    ASSERT_TRUE(duSetCardCount(2));
    CCardData found;
    ASSERT_TRUE(duFindCard(3, &found));
    EXPECT_STREQ(found.Name, "first");
    EXPECT_FALSE(duFindCard(4, &found));
}

// The location of the dialing examples: country 1, area 200, prefix 9, tone dialing.
void WriteExampleLocation(bool useCard) {
    CLocationData location;
    location.SetDefaults();
    location.Area = "200";
    location.UsePrefix = 1;
    location.Prefix = "9";
    location.UseCard = useCard ? 1 : 0;
    location.CardID = 7;
    duWriteLocation(0, &location);
    ASSERT_TRUE(duSetLocationCount(1));
    duSetCurrentLocationID(location.PermID);
    CCardData card;
    card.PermID = 7;
    card.AccessNum = "800";
    card.LongAccessNum = "109";
    card.IntlAccessNum = "10901";
    card.CardNumber = "123456";
    const short steps[kCardSequenceSteps] = {1, 4, 2, 4, 3, 0, 0};
    for (int i = 0; i < kCardSequenceSteps; ++i) card.Sequence[i] = steps[i];
    duWriteCard(0, &card);
    ASSERT_TRUE(duSetCardCount(1));
}

struct Dialled {
    BOOL ok;
    std::string dial, display;
};

Dialled Translate(const char* number, DWORD flags = 0) {
    char dial[256] = "x", display[256] = "x";
    const BOOL ok = duTranslateNumber(number, flags, dial, sizeof dial, display, sizeof display);
    return {ok, dial, display};
}

TEST(TelRecordsTest, DialStringsFollowTheLocation) {
    WriteExampleLocation(false);
    const struct {
        const char* number;
        const char* dial;
        const char* display;
    } cases[] = {
        {"+1 (300) 555", "T91-300-555", "91-300-555"},
        {"+44 (99) 123", "T9011-44-99-123", "9011-44-99-123"},
        {"+1 (200) 555", "T9555", "9555"},
        {"555-1234", "T9555-1234", "9555-1234"},
    };
    for (const auto& c : cases) {
        const auto out = Translate(c.number);
        EXPECT_TRUE(out.ok) << c.number;
        EXPECT_EQ(out.dial, c.dial) << c.number;
        EXPECT_EQ(out.display, c.display) << c.number;
    }
}

TEST(TelRecordsTest, CallingCardStepsAndMaskedNumber) {
    WriteExampleLocation(true);
    const struct {
        const char* number;
        const char* dial;
        const char* display;
    } cases[] = {
        {"+1 (300) 555", "T9800W109-300-555W123456", "9800 109-300-555 ******"},
        {"+44 (99) 123", "T9800W10901-44-99-123W123456", "9800 10901-44-99-123 ******"},
        // Local, though the built number begins with the long-distance digits.
        {"+1 (200) 155", "T9155", "9155"},
    };
    for (const auto& c : cases) {
        const auto out = Translate(c.number);
        EXPECT_TRUE(out.ok) << c.number;
        EXPECT_EQ(out.dial, c.dial) << c.number;
        EXPECT_EQ(out.display, c.display) << c.number;
    }
}

TEST(TelRecordsTest, BuildsAndSplitsNumbers) {
    WriteExampleLocation(false);
    char out[64] = "x";
    EXPECT_TRUE(duBuildNumber("", "300", "555", 0, out, sizeof out));
    EXPECT_STREQ(out, "1-300-555");
    EXPECT_TRUE(duBuildNumber(nullptr, nullptr, "555", 2, out, sizeof out));
    EXPECT_STREQ(out, "1-200-555");
    EXPECT_FALSE(duBuildNumber("44", "99", "", 0, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(duBuildNumber("44", "99", "123", 0, out, 8));  // cut to the buffer, still true
    EXPECT_STREQ(out, "011-44-");

    char country[4], area[4], local[8];
    EXPECT_TRUE(duSplitCanonicalNumber("+44 (99) 1234567890", country, sizeof country, area, sizeof area,
                                       local, sizeof local));
    EXPECT_STREQ(country, "44");
    EXPECT_STREQ(area, "99");
    EXPECT_STREQ(local, "1234567");
    EXPECT_FALSE(duSplitCanonicalNumber("555", nullptr, 0, nullptr, 0, local, sizeof local));
    EXPECT_STREQ(local, "555");
    EXPECT_TRUE(duMakeCanonicalNumber("1", "200", "555", out, sizeof out));
    EXPECT_STREQ(out, "+1 (200) 555");
    EXPECT_FALSE(duMakeCanonicalNumber("1", "", "555", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(duIsCanonicalNumber(nullptr));
    EXPECT_EQ(duGetBuildNumberFlags(1), 6u);
}

TEST(TelRecordsTest, NoLocationsMeansNoDialString) {
    ASSERT_TRUE(duSetLocationCount(0));
    const auto out = Translate("+1 (300) 555");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.dial, "");
    EXPECT_EQ(out.display, "");
}

}  // namespace

namespace {

TEST(TelRecordsTest, LongCountryCodesCompareWhole) {
    CLocationData location;
    location.SetDefaults();
    location.Country = "4420";  // longer than three characters
    location.Area = "200";
    duWriteLocation(0, &location);
    char out[64] = "x";
    // The number takes the location's country; it must not read as a foreign one.
    ASSERT_TRUE(duBuildNumber(nullptr, "300", "555", 0, out, sizeof out));
    EXPECT_STREQ(out, "1-300-555");
    ASSERT_TRUE(duBuildNumber("4420", "200", "555", 0, out, sizeof out));
    EXPECT_STREQ(out, "555");
}

TEST(TelRecordsTest, FirstCallsFromManyThreadsAllFindTheTables) {
    constexpr int kThreads = 8;
    HANDLE threads[kThreads];
    LONG failures = 0;
    for (auto& thread : threads) {
        thread = CreateThread(
            nullptr, 0,
            [](void* failed) -> DWORD {
                CLocationData location;
                if (duGetLocationCount() != 1 || !duGetCurrentLocation(&location))
                    InterlockedIncrement(static_cast<LONG*>(failed));
                return 0;
            },
            &failures, 0, nullptr);
        ASSERT_NE(thread, nullptr);
    }
    EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 20000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);
    EXPECT_EQ(failures, 0);
}

}  // namespace
