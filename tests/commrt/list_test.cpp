// Lists of owned blocks and their memory images, through the core's exported functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lk_list.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Text(LIST_HANDLE list, uint32_t selector) {
    char buffer[64] = {};
    void* p = buffer;
    uint16_t length = sizeof buffer - 1;
    if (ListGetItem(list, selector, &p, &length) != LIST_OK) return "<none>";
    return std::string(buffer, length);
}

std::string All(LIST_HANDLE list) {
    std::string out;
    for (std::string item = Text(list, LIST_FIRST); item != "<none>"; item = Text(list, LIST_NEXT))
        out += item;
    return out;
}

void Add(LIST_HANDLE list, uint32_t position, const char* text, LIST_COMPARE compare = nullptr) {
    ASSERT_EQ(ListAddItem(list, position, text, static_cast<uint32_t>(std::strlen(text)), compare), LIST_OK);
}

int CompareText(const void* a, const void* b) {
    return *static_cast<const char*>(a) - *static_cast<const char*>(b);
}

// A blob of a list of pointers: its 16-bit size, then the bytes.
void* Blob(const std::string& body) {
    auto* blob = static_cast<uint8_t*>(std::malloc(body.size() + 2));
    blob[0] = static_cast<uint8_t>(body.size() + 2);
    blob[1] = static_cast<uint8_t>((body.size() + 2) >> 8);
    std::memcpy(blob + 2, body.data(), body.size());
    return blob;
}

LIST_HANDLE PointerList(std::initializer_list<std::string> bodies) {
    LIST_HANDLE list = ListCreateList();
    for (const auto& body : bodies) {
        void* blob = Blob(body);
        ListAddItem(list, LIST_LAST, &blob, sizeof blob, nullptr);
    }
    return list;
}

std::vector<std::string> Bodies(LIST_HANDLE list) {
    std::vector<std::string> out;
    uint8_t* blob = nullptr;
    void* p = &blob;
    uint16_t length = sizeof blob;
    for (uint16_t r = ListGetItem(list, LIST_FIRST, &p, &length); r == LIST_OK;
         length = sizeof blob, r = ListGetItem(list, LIST_NEXT, &p, &length)) {
        const uint16_t size = static_cast<uint16_t>(blob[0] | blob[1] << 8);
        out.emplace_back(reinterpret_cast<char*>(blob) + 2, size - 2);
    }
    return out;
}

Bytes Save(LIST_HANDLE list) {
    uint32_t size = 0;
    EXPECT_EQ(ListSaveToMem(list, nullptr, &size), LIST_OK);
    Bytes image(size);
    EXPECT_EQ(ListSaveToMem(list, image.data(), &size), LIST_OK);
    EXPECT_EQ(size, image.size());
    return image;
}

TEST(List, InsertionPositionsAndCurrentItem) {
    struct Case {
        std::vector<std::pair<uint32_t, const char*>> adds;
        const char* expected;
    };
    const Case cases[] = {
        {{{LIST_NEXT, "A"}, {LIST_NEXT, "B"}, {LIST_NEXT, "C"}}, "ACB"},
        {{{LIST_PREVIOUS, "A"}, {LIST_PREVIOUS, "B"}, {LIST_PREVIOUS, "C"}}, "BCA"},
        {{{LIST_FIRST, "A"}, {LIST_FIRST, "B"}, {LIST_LAST, "C"}}, "BAC"},
        {{{LIST_SORTED, "c"}, {LIST_SORTED, "a"}, {LIST_SORTED, "b"}, {LIST_SORTED, "a"}}, "aabc"},
    };
    for (const auto& c : cases) {
        LIST_HANDLE list = ListCreateList();
        for (const auto& [position, text] : c.adds) Add(list, position, text, CompareText);
        EXPECT_EQ(All(list), c.expected);
        ListDestroyList(list);
    }
}

TEST(List, RefusesBadRequests) {
    LIST_HANDLE list = ListCreateList();
    EXPECT_EQ(ListAddItem(list, LIST_SORTED, "x", 1, nullptr), LIST_ERR_REQUEST);
    EXPECT_EQ(ListAddItem(list, 3, "x", 1, nullptr), LIST_ERR_POSITION);
    EXPECT_EQ(ListUpdateItem(list, "x", 1), LIST_ERR_REQUEST);
    EXPECT_EQ(ListRemoveItem(list), LIST_ERR_NO_ITEM);
    void* p = nullptr;
    uint16_t length = 0;
    EXPECT_EQ(ListGetItem(list, 3, &p, &length), LIST_ERR_REQUEST);
    EXPECT_EQ(ListGetItem(list, LIST_FIRST, &p, &length), LIST_ERR_NO_ITEM);
    EXPECT_EQ(ListDestroyList(list), LIST_OK);
    // The handle is gone: it is refused without its memory being read.
    EXPECT_EQ(ListDestroyList(list), LIST_ERR_HANDLE);
    EXPECT_EQ(ListGetListCount(list, &length), LIST_ERR_HANDLE);
    EXPECT_EQ(ListGetListCount(nullptr, &length), LIST_ERR_HANDLE);
}

TEST(List, WalkSizeQueryAndUpdate) {
    LIST_HANDLE list = ListCreateList();
    Add(list, LIST_LAST, "one");
    Add(list, LIST_LAST, "three");
    ListRemoveItemEx(list, 99);  // removes the current item "three"; "one" becomes current
    Add(list, LIST_LAST, "three");
    ASSERT_EQ(ListRemoveItemEx(list, LIST_FIRST), LIST_OK);
    Add(list, LIST_FIRST, "one");
    char buffer[8];
    void* p = buffer;
    uint16_t length = 0;
    ASSERT_EQ(ListGetItem(list, LIST_LAST, &p, &length), LIST_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Text(list, LIST_CURRENT), "one");  // the size query did not move the current item
    EXPECT_EQ(Text(list, LIST_NEXT), "three");
    ASSERT_EQ(ListUpdateItem(list, "THREE-AND-MORE", 14), LIST_OK);
    EXPECT_EQ(Text(list, LIST_CURRENT), "THREE");
    ASSERT_EQ(ListUpdateItem(list, "tw", 2), LIST_OK);
    ASSERT_EQ(ListUpdateItem(list, "two-long", 8), LIST_OK);
    EXPECT_EQ(Text(list, LIST_CURRENT), "tw");  // an item never grows back
    EXPECT_EQ(Text(list, LIST_NEXT), "<none>");
    ListDestroyList(list);
}

TEST(List, RemovalMovesTheCurrentItemAndKeepsTheFlags) {
    LIST_HANDLE list = ListCreateList();
    ListSetFlags(list, 0x1234);
    Add(list, LIST_LAST, "a");
    Add(list, LIST_LAST, "b");
    Add(list, LIST_LAST, "c");
    Text(list, LIST_FIRST);
    ASSERT_EQ(ListRemoveItem(list), LIST_OK);  // the first goes: the next one becomes current
    EXPECT_EQ(Text(list, LIST_CURRENT), "b");
    Text(list, LIST_LAST);
    ASSERT_EQ(ListRemoveItem(list), LIST_OK);  // the last goes: the previous one becomes current
    EXPECT_EQ(Text(list, LIST_CURRENT), "b");
    ASSERT_EQ(ListRemoveItem(list), LIST_OK);
    uint16_t count = 9, flags = 0;
    ListGetListCount(list, &count);
    ListGetFlags(list, &flags);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flags, 0x1234);
    EXPECT_EQ(ListRemoveItem(list), LIST_ERR_NO_ITEM);
    EXPECT_EQ(ListRemoveItemEx(list, LIST_LAST), LIST_ERR_NO_ITEM);
    ListDestroyList(list);
}

// Rebuilt and duplicated lists are built by appending, which leaves the last item current.
TEST(ListImage, RebuiltAndDuplicatedListsHaveTheirLastItemCurrent) {
    LIST_HANDLE source = PointerList({"p", "q"});
    const Bytes image = Save(source);
    LIST_HANDLE rebuilt = nullptr, copy = nullptr;
    ASSERT_EQ(ListCreateFromMem(image.data(), &rebuilt), LIST_OK);
    ASSERT_EQ(ListDuplicateListOfPointers(&copy, source), LIST_OK);
    for (LIST_HANDLE list : {rebuilt, copy}) {
        uint8_t* blob = nullptr;
        void* p = &blob;
        uint16_t length = sizeof blob;
        ASSERT_EQ(ListGetItem(list, LIST_CURRENT, &p, &length), LIST_OK);
        EXPECT_EQ(blob[2], 'q');
        length = sizeof blob;
        EXPECT_EQ(ListGetItem(list, LIST_NEXT, &p, &length), LIST_ERR_NO_ITEM);
        length = sizeof blob;
        ASSERT_EQ(ListGetItem(list, LIST_PREVIOUS, &p, &length), LIST_OK);
        EXPECT_EQ(blob[2], 'p');
        ListDestroyListOfPointers(list);
    }
    ListDestroyListOfPointers(source);
}

TEST(List, SortOrdersAndMakesFirstCurrent) {
    LIST_HANDLE list = ListCreateList();
    for (const char* t : {"d", "b", "e", "a", "c"}) Add(list, LIST_LAST, t);
    ASSERT_EQ(ListSortList(list, CompareText), LIST_OK);
    EXPECT_EQ(Text(list, LIST_CURRENT), "a");
    EXPECT_EQ(All(list), "abcde");
    EXPECT_EQ(Text(list, LIST_PREVIOUS), "d");  // previous links were rebuilt
    ListDestroyList(list);
}

TEST(ListImage, HistoryEntryHasTheStoredLayout) {
    // One history entry "555": size 9, mark 0, the text with its NUL, a spare byte.
    LIST_HANDLE list = ListCreateList();
    auto* blob = static_cast<uint8_t*>(std::malloc(9));
    const uint8_t entry[9] = {0x09, 0x00, 0x00, 0x00, '5', '5', '5', 0x00, 0x00};
    std::memcpy(blob, entry, 9);
    ListAddItem(list, LIST_LAST, &blob, sizeof blob, nullptr);
    Bytes image = Save(list);
    image[10] = image[11] = 0;  // reserved bytes are ours to choose
    const Bytes expected = {0x0C, 0, 0, 0, 0x15, 0, 0, 0, 0x01, 0, 0, 0, 0x09, 0, 0, 0, '5', '5', '5', 0, 0};
    EXPECT_EQ(image, expected);
    ListDestroyListOfPointers(list);
}

TEST(ListImage, RoundTripsAndDuplicates) {
    LIST_HANDLE list = PointerList({"alpha", "", "gamma"});
    const Bytes image = Save(list);
    LIST_HANDLE rebuilt = nullptr;
    ASSERT_EQ(ListCreateFromMem(image.data(), &rebuilt), LIST_OK);
    EXPECT_EQ(Bodies(rebuilt), (std::vector<std::string>{"alpha", "", "gamma"}));
    LIST_HANDLE copy = nullptr;
    ASSERT_EQ(ListDuplicateListOfPointers(&copy, rebuilt), LIST_OK);
    EXPECT_EQ(Bodies(copy), Bodies(rebuilt));
    ListDestroyListOfPointers(list);
    ListDestroyListOfPointers(rebuilt);
    ListDestroyListOfPointers(copy);

    LIST_HANDLE empty = ListCreateList();
    EXPECT_EQ(Save(empty).size(), 12u);
    ListDestroyList(empty);
}

TEST(ListImage, SmallBufferIsRefused) {
    LIST_HANDLE list = PointerList({"abcdef"});
    uint8_t buffer[16];
    uint32_t size = 11;
    EXPECT_EQ(ListSaveToMem(list, buffer, &size), LIST_ERR_MEMORY);
    size = 16;  // the header fits, the 8-byte blob does not
    EXPECT_EQ(ListSaveToMem(list, buffer, &size), LIST_ERR_MEMORY);
    ListDestroyListOfPointers(list);
}

TEST(ListImage, ReadingStopsAtBrokenOrOversizedBlobs) {
    struct Case {
        const char* name;
        Bytes image;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"size-0 blobs are counted but do not advance",
         {0x0C, 0, 0, 0, 0x10, 0, 0, 0, 0x03, 0, 0, 0, 0x00, 0x00, 'x', 'y'},
         {}},
        {"a blob of size 1 ends the image",
         {0x0C, 0, 0, 0, 0x13, 0, 0, 0, 0x02, 0, 0, 0, 0x04, 0x00, 'a', 'b', 0x01, 0x00, 'z'},
         {"ab"}},
        {"a blob past the total size ends the image",
         {0x0C, 0, 0, 0, 0x12, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0x00, 'a', 0x09, 0x00, 'q'},
         {"a"}},
        {"a header size past the total gives an empty list",
         {0xFF, 0xFF, 0, 0, 0x10, 0, 0, 0, 0x01, 0, 0, 0, 0x04, 0x00, 'a', 'b'},
         {}},
    };
    for (const auto& c : cases) {
        LIST_HANDLE list = nullptr;
        EXPECT_EQ(ListCreateFromImage(c.image.data(), static_cast<uint32_t>(c.image.size()), &list), LIST_OK)
            << c.name;
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(Bodies(list), c.expected) << c.name;
        ListDestroyListOfPointers(list);
    }
}

TEST(List, RefusesTheItemAfter65535) {
    LIST_HANDLE list = ListCreateList();
    for (uint32_t i = 0; i < 65535; ++i) ASSERT_EQ(ListAddItem(list, LIST_LAST, "", 0, nullptr), LIST_OK);
    EXPECT_EQ(ListAddItem(list, LIST_LAST, "", 0, nullptr), LIST_ERR_MEMORY);
    uint16_t count = 0;
    ListGetListCount(list, &count);
    EXPECT_EQ(count, 65535);
    ListDestroyList(list);
}

}  // namespace
