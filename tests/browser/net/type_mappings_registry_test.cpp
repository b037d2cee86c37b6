// The type mappings in the real registry, under a key of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "type_mappings_registry.h"

namespace {

// Runs loading, saving and default creation of type mappings against the real HKEY_CURRENT_USER.
// The fixture creates a key named after the process id before each test and deletes its whole tree
// afterwards, so parallel processes do not meet and a test starts with no rows. Raw reads the
// stored text directly, bypassing the loader, and Sorted turns a loaded table into lines that can
// be compared whatever order the registry lists them in.
class TypeMappingsRegistry : public testing::Test {
protected:
    TypeMappingsRegistry() {
        m_path = "Software\\LkNetTest" + std::to_string(GetCurrentProcessId());
        RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                        nullptr);
    }
    ~TypeMappingsRegistry() override {
        // The handle goes first, since Windows keeps a deleted key alive until its last handle is
        // closed.
        RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    }
    std::string Raw(const char* name) const {
        char data[1024] = {};
        // Holds back one byte as terminator. A longer value, or one that is not REG_SZ, also reads
        // as "(missing)".
        DWORD length = sizeof data - 1;
        if (RegGetValueA(m_key, kTypeMappingsKey, name, RRF_RT_REG_SZ, nullptr, data, &length) !=
            ERROR_SUCCESS) {
            return "(missing)";
        }
        return data;
    }
    // The registry lists values in an order of its own.
    static std::vector<std::string> Sorted(const CTypeMappings& table) {
        std::vector<std::string> rows;
        for (const auto& r : table.Rows()) rows.push_back(r.name + "=" + FormatMappingValue(r));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::string m_path;
    HKEY m_key = nullptr;
};

TEST_F(TypeMappingsRegistry, DefaultsAreWrittenWhenTheHtmlRowIsMissingOrEmpty) {
    EXPECT_TRUE(TypeMappingsNeedDefaults(m_key));
    ASSERT_TRUE(WriteDefaultTypeMappings(m_key));
    EXPECT_FALSE(TypeMappingsNeedDefaults(m_key));
    EXPECT_EQ(Raw("HTML Text"), "3, \"\", \"text/html\", \".htm, .html, .shtml\", 1, 1, 0");
    EXPECT_EQ(Raw("X-Windows Bitmap"), "7, \"\", \"image/x-xbitmap\", \".xbm\", 1, 1, 0");
    CTypeMappings table;
    LoadTypeMappings(m_key, table);
    ASSERT_EQ(table.GetCount(), 6);
    // The capital letters and the directory show that only the extension counts, ignoring case.
    const CTypeMapping* jpeg = table.FindByExtension("/p/photo.JPEG");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->name, "JPEG Image");
    EXPECT_EQ(jpeg->kind, 6);
    EXPECT_TRUE(jpeg->ShowsInline());

    HKEY rows = nullptr;
    ASSERT_EQ(RegOpenKeyExA(m_key, kTypeMappingsKey, 0, KEY_ALL_ACCESS, &rows), ERROR_SUCCESS);
    // One byte is just the terminator, so the row exists with an empty text, the second condition
    // that calls for defaults.
    RegSetValueExA(rows, "HTML Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegSetValueExA(rows, "Mine", 0, REG_SZ, reinterpret_cast<const BYTE*>("9"), 2);
    RegCloseKey(rows);
    EXPECT_TRUE(TypeMappingsNeedDefaults(m_key));
    ASSERT_TRUE(WriteDefaultTypeMappings(m_key));
    EXPECT_FALSE(TypeMappingsNeedDefaults(m_key));
    LoadTypeMappings(m_key, table);
    // Six defaults plus "Mine", which writing the defaults left alone. The table already held six
    // rows, so 7 and not 13 also shows that loading replaces its content.
    EXPECT_EQ(table.GetCount(), 7);
}

TEST_F(TypeMappingsRegistry, SavedRowsLoadBackWithQuotesStoredAsBackquotes) {
    CTypeMappings table;
    table.Add(3, "HTML Text", "", "text/html", ".htm, .html", 1, 1, 0);
    table.Add(9, "Viewer", "\"C:\\Program Files\\v.exe\" \"%1\"", "application/x-v", ".v", 0, 0, 1);
    ASSERT_TRUE(SaveTypeMappings(m_key, table));
    // Double quotes delimit the stored texts, so those inside the command are written as
    // backquotes and turned back on loading.
    EXPECT_EQ(Raw("Viewer"), "9, \"`C:\\Program Files\\v.exe` `%1`\", \"application/x-v\", \".v\", 0, 0, 1");
    CTypeMappings loaded;
    LoadTypeMappings(m_key, loaded);
    EXPECT_EQ(Sorted(loaded), Sorted(table));
    const CTypeMapping* viewer = loaded.FindByMimeType("application/x-v");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->command, "\"C:\\Program Files\\v.exe\" \"%1\"");

    // Saving replaces every stored row.
    table.RemoveAt(1);
    ASSERT_TRUE(SaveTypeMappings(m_key, table));
    LoadTypeMappings(m_key, loaded);
    EXPECT_EQ(Sorted(loaded), Sorted(table));
    EXPECT_EQ(Raw("Viewer"), "(missing)");
}

TEST_F(TypeMappingsRegistry, MissingKeyLoadsAnEmptyTable) {
    CTypeMappings table;
    // Gives the table a row to lose: a load that merely added nothing would leave a count of 1.
    table.Add(3, "x", "", "", "", 0, 0, 0);
    LoadTypeMappings(m_key, table);
    EXPECT_EQ(table.GetCount(), 0);
}

}  // namespace
