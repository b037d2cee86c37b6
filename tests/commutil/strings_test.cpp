// DString, DGetString, DBuffer, DUBool and the C-string helpers, through lkmutili.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "lkmutili.h"

namespace {

TEST(DStringTest, EmptyStringsShareOneTextAndAllocateNothing) {
    const DString plain, fromNull(static_cast<const char*>(nullptr)), fromEmpty(""), counted("abc", 0);
    const DString left = DString("abc").Left(0);
    for (const DString* s : {&plain, &fromNull, &fromEmpty, &counted, &left}) {
        // The pointers are compared, not the texts: every empty string must point at the same
        // shared zero byte, whichever way it was made.
        EXPECT_EQ(static_cast<const char*>(*s), static_cast<const char*>(plain));
        EXPECT_EQ(s->GetAllocLength(), 0);
        EXPECT_EQ(s->GetLength(), 0);
    }
}

TEST(DStringTest, AssignmentKeepsTheBufferAndGrowsExactly) {
    DString s("0123456789");
    EXPECT_EQ(s.GetAllocLength(), 10);
    // A shorter text reuses the ten-byte capacity. The eleven characters further down no longer
    // fit, and the new buffer gets exactly that size, with no spare room for later appends.
    s = "ab";
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s.GetAllocLength(), 10);
    s = "abcdefghijk";
    EXPECT_EQ(s.GetAllocLength(), 11);
    s += 'x';
    EXPECT_EQ(s.GetAllocLength(), 12);
    EXPECT_STREQ(s, "abcdefghijkx");
    // Appending a string to itself, both when it must grow and when it fits.
    s += s;
    // Growing must not release the old buffer before its text is copied, since source and target
    // are the same string. Twelve and twelve characters give the capacity of 24 seen below.
    EXPECT_STREQ(s, "abcdefghijkxabcdefghijkx");
    s = "ab";
    // Here the result fits, so the text is appended in place. The first copied byte lands on the
    // closing zero of the source, so the length has to be known before copying starts.
    s += s;
    EXPECT_STREQ(s, "abab");
    EXPECT_EQ(s.GetAllocLength(), 24);
    // Self-assignment and assignment from inside the own text.
    s = s;
    EXPECT_STREQ(s, "abab");
    // The source starts one byte inside the target buffer, so the two ranges overlap and the copy
    // must allow for that.
    s = static_cast<const char*>(s) + 1;
    EXPECT_STREQ(s, "bab");
}

TEST(DStringTest, AssigningTheZeroByteGivesLengthOne) {
    DString s("xyz");
    // This picks the assignment from a single character, which counts one byte even when it is
    // zero. Read as a C string the text still ends at once, hence the empty comparison.
    s = '\0';
    EXPECT_EQ(s.GetLength(), 1);
    EXPECT_STREQ(s, "");
}

TEST(DStringTest, ConcatenationAllocatesTheCombinedLength) {
    const DString ab("ab");
    struct Case {
        DString result;
        const char* text;
    } cases[] = {
        {ab + DString("cd"), "abcd"},
        {ab + "cd", "abcd"},
        {"cd" + ab, "cdab"},
        {ab + 'c', "abc"},
        {'c' + ab, "cab"},
        {ab + static_cast<const char*>(nullptr), "ab"},
    };
    // Capacity equals the length of both operands together, with a null pointer counting as an
    // empty text: "ab" plus null needs 2.
    for (const auto& c : cases) {
        EXPECT_STREQ(c.result, c.text);
        EXPECT_EQ(c.result.GetAllocLength(), static_cast<int>(std::strlen(c.text)));
    }
    EXPECT_EQ((DString() + "").GetAllocLength(), 0);
}

TEST(DStringTest, SubstringsClampTheirCounts) {
    const DString s("abcdefg");
    // Seven characters from index 5 leave two, so the count of 10 is cut to 2. A start beyond the
    // end, as in Mid(9), gives an empty string.
    EXPECT_STREQ(s.Mid(5, 10), "fg");
    EXPECT_STREQ(s.Mid(9), "");
    EXPECT_STREQ(s.Mid(2), "cdefg");
    EXPECT_STREQ(s.Right(20), "abcdefg");
    EXPECT_STREQ(s.Right(3), "efg");
    EXPECT_STREQ(s.Left(3), "abc");
    EXPECT_STREQ(s.SpanIncluding("cba"), "abc");
    EXPECT_STREQ(s.SpanExcluding("ed"), "abc");
}

TEST(DStringTest, SearchesReturnByteIndexes) {
    const DString s("a,b;c,d");
    EXPECT_EQ(s.Find(','), 1);
    EXPECT_EQ(s.Find("c,"), 4);
    EXPECT_EQ(s.Find(""), 0);
    // The closing zero takes part in a character search, so looking for it returns the length, 7,
    // and not -1.
    EXPECT_EQ(s.Find('\0'), 7);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.ReverseFind(','), 5);
    EXPECT_EQ(s.FindOneOf(";x"), 3);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
}

TEST(DStringTest, ComparisonFollowsTheLocaleNotByteValues) {
    const DString a("a");
    // By byte value 'a' (0x61) comes after 'B' (0x42); the locale puts it before. Code that sorts
    // or searches with these operators must not assume byte order. Case still counts for equality,
    // as the line with "A" shows.
    EXPECT_LT(a.Compare("B"), 0);
    EXPECT_TRUE(a < "B");
    EXPECT_TRUE("B" > a);
    EXPECT_TRUE(a == "a");
    EXPECT_TRUE("a" == a);
    EXPECT_TRUE(a != DString("A"));
    EXPECT_EQ(a.CompareNoCase("A"), 0);
    EXPECT_TRUE(a <= "a" && a >= "a");
}

TEST(DStringTest, TrimsKeepTheBuffer) {
    DString s("  x y \t\r\n");
    s.TrimRight();
    EXPECT_STREQ(s, "  x y");
    s.TrimLeft();
    EXPECT_STREQ(s, "x y");
    // The text began with nine characters and both trims only shortened it in place, so the
    // capacity stays at 9 with three characters left.
    EXPECT_EQ(s.GetAllocLength(), 9);
    DString blanks("    ");
    blanks.TrimRight();
    EXPECT_EQ(blanks.GetLength(), 0);
    EXPECT_EQ(blanks.GetAllocLength(), 4);
    // Bytes above 0x7F are never white space.
    DString high("a\xA0");
    // 0xA0 is negative as a signed char and is a no-break space in some code pages, so a trim
    // relying on a locale's white space test could remove it.
    high.TrimRight();
    EXPECT_EQ(high.GetLength(), 2);
}

TEST(DStringTest, CaseAndReverse) {
    DString s("Hello");
    s.MakeUpper();
    EXPECT_STREQ(s, "HELLO");
    s.MakeLower();
    EXPECT_STREQ(s, "hello");
    s.MakeReverse();
    EXPECT_STREQ(s, "olleh");
}

TEST(DStringTest, DirectBufferAccess) {
    DString s;
    // An empty string has no buffer of its own, so a request for 0 characters hands out the shared
    // empty text. That memory is for reading only: a write would show in all empty strings.
    char* shared = s.GetBuffer(0);
    EXPECT_EQ(shared, static_cast<const char*>(DString()));
    s.ReleaseBuffer();
    char* buffer = s.GetBuffer(8);
    std::strcpy(buffer, "12345");
    // Without an argument the length is measured up to the first zero, which is needed after
    // writing through the pointer. With an argument, as below, the text is cut at that length.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.GetAllocLength(), 8);
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "12");
    s.GetBufferSetLength(4);
    EXPECT_EQ(s.GetLength(), 4);
    // Empty gives the buffer back, unlike trimming to nothing, which kept its capacity of 4 in the
    // test above.
    s.Empty();
    EXPECT_EQ(s.GetAllocLength(), 0);
}

TEST(DGetStringTest, LoadsNamesAndHandlesMissingIds) {
    const HMODULE library = GetModuleHandleA("lkmutili.dll");
    ASSERT_NE(library, nullptr);
    const DGetString name(24900, library);
    EXPECT_STREQ(name, "Telvio");
    const DGetString own(24930, nullptr);  // null means the library itself
    EXPECT_STREQ(own, "Invalid Folder or Directory.");
    const DGetString missing(1, library);
    // An id without a string gives an empty text, but id 0 gives a null pointer. Callers that may
    // pass 0 have to check the pointer before reading the text.
    ASSERT_NE(static_cast<const char*>(missing), nullptr);
    EXPECT_STREQ(missing, "");
    const DGetString none(0, library);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);
    DString s("keep");
    // A failed load also clears the old text. The result says only whether it worked: the five
    // characters of "Modem" return 1.
    EXPECT_EQ(s.LoadStringA(library, 0), 0);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.LoadStringA(library, 25131), 1);
    EXPECT_STREQ(s, "Modem");
}

TEST(CStringHelpersTest, CopyAndAppendStayInsideTheBuffer) {
    char buffer[8];
    // The filler makes stray writes visible. The size of 4 includes the closing zero, so three
    // characters are copied and the fifth byte must still be 'z'.
    std::memset(buffer, 'z', sizeof buffer);
    duStrCopy(buffer, "0123456789", 4);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], 'z');

    char six[6] = "abc";
    // The size is that of the whole buffer, not of the room left: 6 less 3 used and 1 for the zero
    // leaves two characters, "de".
    duStrAppend(six, "defgh", sizeof six);
    EXPECT_STREQ(six, "abcde");
    // Full buffers and sizes of zero or less take nothing, and write nothing.
    duStrAppend(six, "x", sizeof six);
    EXPECT_STREQ(six, "abcde");
    // This array has no closing zero, so the search for its end must stop at the given size, and
    // the check compares bytes instead of strings.
    char full[4] = {'a', 'b', 'c', 'd'};
    duStrAppend(full, "x", 4);
    EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
    duStrAppend(six, "x", 0);
    duStrCopy(six, "x", -1);
    EXPECT_STREQ(six, "abcde");
}

TEST(CStringHelpersTest, CountedComparisons) {
    struct Case {
        const char *a, *b;
        int n;
        int sign;
    } cases[] = {
        {"5551234", "5", 1, 0},  // a one-digit prefix matches only its own digit
        {"5551234", "6", 1, -1}, {"abc", "abd", 2, 0},  {"abc", "abd", 3, -1},
        {"x", "y", 0, 0},        {"ab", "abc", 10, -1},
    };
    for (const auto& c : cases) {
        const int result = duStrCompareN(c.a, c.b, c.n);
        // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1
        // before comparing.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b << " " << c.n;
    }
    EXPECT_EQ(duStrCompareNoCaseN("ABc", "abD", 2), 0);
    EXPECT_NE(duStrCompareN("ABc", "abD", 2), 0);
}

TEST(CStringHelpersTest, ByteRoutines) {
    const char* text = "a/b/c";
    EXPECT_EQ(duStrFind(text, '/'), text + 1);
    EXPECT_EQ(duStrReverseFind(text, '/'), text + 3);
    EXPECT_EQ(duStrFindString(text, "b/"), text + 2);
    EXPECT_EQ(duStrFind(text, 'x'), nullptr);
    EXPECT_EQ(duStrSpanExcluding(text, "c"), 4);
    char mixed[] = "aBc\xC4";
    // Only the ASCII letters change case; the byte 0xC4 comes through both conversions untouched.
    EXPECT_STREQ(duStrMakeUpper(mixed), "ABC\xC4");
    EXPECT_STREQ(duStrMakeLower(mixed), "abc\xC4");
    char list[] = "x,y,,z";
    std::string joined;
    // A null first argument goes on from where the last call stopped, so two lists cannot be split
    // in turns. Separators in a row count as one: "x,y,,z" gives three parts.
    for (char* t = duStrToken(list, ","); t; t = duStrToken(nullptr, ",")) joined += std::string(t) + "|";
    EXPECT_EQ(joined, "x|y|z|");
    DWORD values[] = {4, 7, 4};
    EXPECT_EQ(duFindDWord(values, 4, 0), nullptr);
    EXPECT_EQ(duFindDWord(values, 7, 3), values + 1);
    EXPECT_EQ(duFindDWord(values, 9, 3), nullptr);
}

TEST(DBufferTest, LengthChangesKeepTheLeadingBytesAndZeroTheRest) {
    const DBuffer negative(-5);
    EXPECT_EQ(negative.GetPointer(), nullptr);
    EXPECT_EQ(negative.GetLength(), 0);
    DBuffer b(4);
    std::memcpy(b.GetPointer(), "\x01\x02\x03\x04", 4);
    // Growing from 4 to 8 keeps the four bytes and clears the new ones, so callers can rely on
    // zeros behind the old data.
    b.SetLength(8);
    EXPECT_EQ(std::memcmp(b.GetPointer(), "\x01\x02\x03\x04\0\0\0\0", 8), 0);
    b.SetLength(2);
    EXPECT_EQ(b.GetLength(), 2);
    EXPECT_EQ(std::memcmp(b.GetPointer(), "\x01\x02", 2), 0);
    DBuffer copy;
    copy = b;
    EXPECT_NE(copy.GetPointer(), b.GetPointer());
    EXPECT_EQ(std::memcmp(copy.GetPointer(), "\x01\x02", 2), 0);
    // Detach leaves the object empty and passes the block to the caller, who releases it through
    // DBuffer::Delete so that the same library that allocated it also frees it.
    char* block = copy.Detach();
    EXPECT_EQ(copy.GetLength(), 0);
    DBuffer::Delete(block);
    b.SetLength(0);
    EXPECT_EQ(b.GetPointer(), nullptr);
}

TEST(DUBoolTest, KeepsSixteenBits) {
    DUBool b;
    EXPECT_EQ(static_cast<int>(b), 0);
    // Only the low 16 bits are kept, with their sign: 65536 is 0x10000 and reads as 0, while 65535
    // is 0xFFFF and reads as -1. A nonzero value can therefore turn into false.
    b = 65536;
    EXPECT_EQ(static_cast<int>(b), 0);
    b = 65535;
    EXPECT_EQ(static_cast<int>(b), -1);
    DUBool c;
    c = b;
    EXPECT_EQ(static_cast<int>(c), -1);
}

}  // namespace

namespace {

// The module is loaded on the first call and stays loaded. A failed load is remembered as null and
// not tried again.
HMODULE Fixture() {
    static HMODULE module = LoadLibraryA(LK_PEER_DIR "/settings_fixture.dll");
    return module;
}

// The ASSERT macro needs a function returning void, and its failure leaves only this helper, not
// the calling test. The stored size counts the closing zero, as REG_SZ data should.
void SetCountry(const char* code) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "iCountry", 0, REG_SZ, reinterpret_cast<const BYTE*>(code),
                   static_cast<DWORD>(std::strlen(code) + 1));
    RegCloseKey(key);
}

TEST(DGetStringTest, PerCountryTextsFollowTheCountrySetting) {
    ASSERT_NE(Fixture(), nullptr);
    struct Case {
        const char* country;
        UINT id;
        const char* text;
    } cases[] = {
        {"44", 100, "Post Code"}, {"2", 100, "Postal Code"}, {"49", 100, "Zip Code"},  // no row: the first
        {"1", 100, "Zip Code"},   {"44", 101, ""},           {"44", 102, ""},
        {"49", 104, "First"},  // the matching row is empty
    };
    for (const auto& c : cases) {
        // The country changes before each load and the result must follow at once, so the library
        // may not hold on to a country it read earlier.
        SetCountry(c.country);
        const DGetString text(c.id, Fixture());
        ASSERT_NE(static_cast<const char*>(text), nullptr);
        EXPECT_STREQ(text, c.text) << c.country << " " << c.id;
    }
}

TEST(DGetStringTest, LongStringsAreCutTo254Characters) {
    const DGetString text(103, Fixture());
    const std::string loaded = static_cast<const char*>(text);
    EXPECT_EQ(loaded.size(), 254u);
    EXPECT_EQ(loaded.substr(0, 12), "012345678901");
}

}  // namespace
