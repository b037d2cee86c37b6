// CModemDatabase through lkmutili.dll, on database files that the tests write.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "lkmutili.h"
#include "modem_database_builder.h"
#include "temp_dir.h"

namespace {

// Each test gets a folder of its own. Install fills it and points CommonPath at it, which is where
// Open looks before it turns to the program's folder.
class ModemDatabase : public ::testing::Test {
protected:
    void Install(const lktest::Bytes& file) {
        lktest::WriteFileBytes(m_dir / "zrcmodem.dat", file);
        // The closing backslash has to be part of the setting, because Open joins the file name to
        // the text as it stands.
        ASSERT_TRUE(duPutString(DU_CURRENTUSER, 24931, 24932, DString((m_dir.Path() + "\\").c_str())));
    }
    lktest::TempDir m_dir;
};

TEST_F(ModemDatabase, EnumeratesVendorsAndModemsInListOrder) {
    Install(lktest::SampleDatabase());
    CModemDatabase db;
    ASSERT_EQ(db.Open(), 1);
    ASSERT_EQ(db.EnumVendorsInit(0), 1);
    char name[80];
    WORD vendor = 0;
    std::string vendors;
    // The step that ends the loop writes its outputs too: it returns 0, empties the name and sets
    // the number to 0xFFFF, as checked below.
    while (db.EnumVendors(name, sizeof name, &vendor))
        vendors += std::string(name) + "=" + std::to_string(vendor) + ";";
    // The order is that of the vendor list and not of the numbers, so vendor 1 comes before vendor
    // 0.
    EXPECT_EQ(vendors, "Zenith=1;Acme=0;");
    EXPECT_EQ(vendor, 0xFFFF);
    EXPECT_STREQ(name, "");

    ASSERT_EQ(db.EnumModemsInit(0), 1);
    WORD modem = 0;
    std::string modems;
    while (db.EnumModems(name, sizeof name, &modem)) modems += std::string(name) + ";";
    EXPECT_EQ(modems, "Acme 1;Acme 2;");
    // The only modem of the second vendor has no name: the enumeration stops there.
    ASSERT_EQ(db.EnumModemsInit(1), 1);
    EXPECT_EQ(db.EnumModems(name, sizeof name, &modem), 0);
    EXPECT_EQ(db.EnumVendorsInit(1), 0);  // only one vendor list
    char shortName[4];
    ASSERT_EQ(db.EnumModemsInit(0), 1);
    // A short buffer is no failure: of "Acme 1", three characters and the closing zero fit into
    // the 4 bytes.
    EXPECT_EQ(db.EnumModems(shortName, sizeof shortName, &modem), 1);
    EXPECT_STREQ(shortName, "Acm");
}

TEST_F(ModemDatabase, MatchesTagsAndHardwareIds) {
    Install(lktest::SampleDatabase());
    // Open is not called in this test, so the match calls have to load the database themselves.
    CModemDatabase db;
    WORD modem = 0;
    // Modem 1 lists "X, Y". The list is split at the comma but keeps its blank, so " Y" matches
    // and "Y" does not. "A,B" fails because an id is compared with one entry at a time.
    struct Case {
        const char* id;
        int found;
        WORD modem;
    } ids[] = {{"B", 1, 0}, {"A", 1, 0}, {"C", 1, 0}, {"Y", 0, 0xFFFF}, {" Y", 1, 1}, {"A,B", 0, 0xFFFF}};
    for (const auto& c : ids) {
        EXPECT_EQ(db.MatchHardwareID(c.id, &modem, 0), c.found) << c.id;
        // The variable keeps its value between rounds. "Y" follows "C", which left 0 in it, so
        // 0xFFFF shows that a miss writes the output as well.
        EXPECT_EQ(modem, c.modem) << c.id;
    }
    EXPECT_EQ(db.MatchModemTag("ACME1", &modem, 0), 1);
    EXPECT_EQ(modem, 0);
    // Behind a nameless modem: never reached.
    EXPECT_EQ(db.MatchModemTag("NONAME", &modem, 0), 0);
    EXPECT_EQ(db.MatchModemTag("ACME1", &modem, 3), 0);
}

TEST_F(ModemDatabase, PropertyGettersAndFaxClasses) {
    Install(lktest::SampleDatabase());
    CModemDatabase db;
    ASSERT_EQ(db.Open(), 1);
    char text[64];
    EXPECT_EQ(db.GetModemPropString(1, 5, text, sizeof text), 1);
    EXPECT_STREQ(text, "X, Y");
    // The buffer still holds "X, Y" from the call before, so the empty text shows that a failed
    // getter clears it.
    EXPECT_EQ(db.GetModemPropString(1, 4, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    DWORD dword = 0;
    EXPECT_EQ(db.GetFaxPropDWord(0, 1, &dword), 1);
    EXPECT_EQ(dword, 0x12345678u);
    EXPECT_EQ(db.GetDataPropDWord(0, 0, &dword), 1);
    EXPECT_EQ(dword, 7u);
    BYTE byte = 0;
    WORD word = 0;
    EXPECT_EQ(db.GetVoicePropByte(0, 0, &byte), 0);
    // A failed numeric getter sets all bits of its output, in the output's own width: 0xFF, 0xFFFF
    // or 0xFFFFFFFF.
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(db.GetVoicePropWord(0, 1, &word), 0);
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(db.GetVoicePropDWord(0, 7, &dword), 0);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    EXPECT_EQ(db.GetVendorPropString(1, 3, text, sizeof text), 1);
    EXPECT_STREQ(text, "zz");
    DWORD classes = 0;
    EXPECT_EQ(db.GetFaxClassSupport(0, &classes), 1);
    EXPECT_EQ(classes, 0x05u);
    EXPECT_EQ(db.GetFaxClassSupport(1, &classes), 1);
    // Supporting no fax class is a valid answer: the call returns 1 and the mask is 0.
    EXPECT_EQ(classes, 0u);
    EXPECT_EQ(db.Close(), 1);
    // Unlike the match calls, a property getter does not load the file again after Close.
    EXPECT_EQ(db.GetModemPropString(0, 0, text, sizeof text), 0);
}

TEST_F(ModemDatabase, CommonPathIsGluedWithoutASeparatorElseTheProgramsFolderServes) {
    Install(lktest::SampleDatabase());
    // Without its closing backslash the setting names a file beside the folder, not in it.
    ASSERT_TRUE(duPutString(DU_CURRENTUSER, 24931, 24932, DString(m_dir.Path().c_str())));
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string beside = program;
    beside = beside.substr(0, beside.rfind('\\')) + "\\zrcmodem.dat";
    CModemDatabase db;
    EXPECT_EQ(db.Open(), 0);
    lktest::Bytes other = lktest::SampleDatabase();
    other[other.size() - 2] = 'X';  // the data record's text becomes "V.3X"
    // The changed letter tells this copy from the one in the temp folder, so the text read below
    // shows which file was opened.
    lktest::WriteFileBytes(beside, other);
    EXPECT_EQ(db.Open(), 1);
    char text[16];
    EXPECT_EQ(db.GetDataPropString(0, 2, text, sizeof text), 1);
    // No ASSERT stands between writing and deleting this file. An early return would leave it
    // beside the program, and the first Open of the next run would find it.
    DeleteFileA(beside.c_str());
    EXPECT_STREQ(text, "V.3X");
}

TEST_F(ModemDatabase, DamagedFilesOpenOrFailWithoutCrashing) {
    const lktest::Bytes whole = lktest::SampleDatabase();
    for (size_t size = 0; size < whole.size(); size += 5) {
        Install(lktest::Bytes(whole.begin(), whole.begin() + size));
        CModemDatabase db;
        // A file needs 36 bytes to open; in steps of 5 the lengths next to that limit are 35 and
        // 40.
        EXPECT_EQ(db.Open(), size >= 36 ? 1 : 0) << size;
        char text[64];
        WORD n = 0;
        // From here on no result is checked, even where Open failed. What counts is that each call
        // returns and that the enumeration comes to an end.
        if (db.EnumVendorsInit(0)) {
            while (db.EnumVendors(text, sizeof text, &n)) {
            }
        }
        for (WORD m = 0; m < 4; ++m) {
            for (WORD p = 0; p < 41; ++p) db.GetModemPropString(m, p, text, sizeof text);
        }
        DWORD classes = 1;
        db.GetFaxClassSupport(0, &classes);
    }
}

}  // namespace
