// The viewer a reply gets, and the names of downloads.
#include <gtest/gtest.h>

#include <string>

#include "content_choice.h"

namespace {

CTypeMappings Table() {
    CTypeMappings table;
    for (const auto& m : kBuiltInMappings) {
        table.Add(static_cast<int>(m.kind), m.name, "", m.mimeTypes, m.extensions, 1, 1, 0);
    }
    table.Add(9, "Archive", "unzip.exe %1 -d", "application/zip", ".zip", 0, 0, 1);
    return table;
}

TEST(ChooseViewer, PagesShowTextAndDownloadTheRestWhileInlineObjectsShowImages) {
    const CTypeMappings table = Table();
    const struct {
        bool inlineObject;
        const char* path;
        const char* type;
        ViewerChoice viewer;
        int kind;
        bool invisible;
    } cases[] = {
        {false, "/a", "text/html; charset=utf-8", ViewerChoice::HtmlRenderer, 3, false},
        {false, "/a", " Text/Plain ; x=y", ViewerChoice::PlainTextRenderer, 4, false},
        {false, "/a.gif", "image/gif", ViewerChoice::SaveDownload, 2, false},
        {true, "/a.gif", "image/gif", ViewerChoice::GifViewer, 5, false},
        {true, "/a", "image/jpeg", ViewerChoice::ImageLibViewer, 6, false},
        {true, "/a", "image/tiff", ViewerChoice::ImageLibViewer, 8, false},
        {true, "/a.xbm", "text/html", ViewerChoice::XbmViewer, 7, false},
        {true, "/a.html", "text/html", ViewerChoice::FileIcon, 2, true},
        {false, "/a.zip", "application/zip", ViewerChoice::HelperDownload, 9, true},
        {true, "/a.zip", "application/octet-stream", ViewerChoice::FileIcon, 9, true},
        {false, "/a.bin", "application/x-unknown", ViewerChoice::SaveDownload, 2, false},
        {false, "/a.txt", "application/x-unknown", ViewerChoice::PlainTextRenderer, 4, false},
        {false, "/a", "", ViewerChoice::SaveDownload, 2, false},
        {true, "/a", kInlineUnknownType, ViewerChoice::FileIcon, 2, false},
    };
    for (const auto& c : cases) {
        ContentRequest request;
        request.inlineObject = c.inlineObject;
        request.path = c.path;
        request.contentType = c.type;
        const ViewerDecision d = ChooseViewer(table, request);
        EXPECT_EQ(d.viewer, c.viewer) << c.path << " " << c.type << (c.inlineObject ? " inline" : " page");
        EXPECT_EQ(d.content.kind, c.kind) << c.path << " " << c.type;
        EXPECT_EQ(d.invisible, c.invisible) << c.path << " " << c.type;
    }
}

TEST(ChooseViewer, UndecidedPagesAreHtmlAndUnknownTypesAreDescribedSo) {
    CTypeMappings table = Table();
    table.Add(1, "Odd", "", "x/odd", "", 1, 1, 0);
    ContentRequest request;
    request.path = "/p";
    request.contentType = "x/odd";
    EXPECT_EQ(ChooseViewer(table, request).viewer, ViewerChoice::HtmlRenderer);
    request.contentType = "x/none";
    const ViewerDecision unknown = ChooseViewer(table, request);
    EXPECT_EQ(unknown.content.description, "Unknown");
    request.saveToFile = true;
    request.contentType = "text/html";
    EXPECT_EQ(ChooseViewer(table, request).viewer, ViewerChoice::SaveDownload);
    const ViewerDecision archive = ChooseViewer(table, {false, true, false, "/f.zip", "application/zip"});
    EXPECT_EQ(archive.content.command, "unzip.exe %1 -d");
    EXPECT_TRUE(archive.content.autoLaunch);
}

TEST(DownloadName, TakesTheLastSegmentAndAvoidsDevices) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/d/file.zip", "file.zip"}, {"http://h/d/", "Download.Tmp"},
        {"http://h/com1.zip", "_com1.zip"},  {"http://h/NUL", "_NUL"},
        {"http://h/Lpt9.txt", "_Lpt9.txt"},  {"http://h/com10.zip", "com10.zip"},
        {"http://h/console", "console"},     {"http://h/aux .x", "_aux .x"},
        {"http://h/com0.zip", "com0.zip"},   {"http://h/LPT0", "LPT0"},  // as the file names rule it
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadFileName(c.url), c.name) << c.url;
}

TEST(HelperCommand, QuotedPathReplacesTheFirstPlaceholderOrFollows) {
    EXPECT_EQ(HelperCommandLine("unzip %1 -d %1", "C:\\T\\a b.zip"), "unzip \"C:\\T\\a b.zip\" -d %1");
    EXPECT_EQ(HelperCommandLine("viewer.exe", "C:\\T\\x"), "viewer.exe \"C:\\T\\x\"");
}

TEST(ReceiveBuffer, GrowsGeometricallyAndRefusesToPassItsLimit) {
    CReceiveBuffer buffer(100000);
    const std::string block(1024, 'x');
    std::size_t reallocations = 0, capacity = 0;
    for (int i = 0; i < 97; ++i) {
        ASSERT_TRUE(buffer.Append(block.data(), block.size()));
        if (buffer.Capacity() != capacity) ++reallocations, capacity = buffer.Capacity();
    }
    EXPECT_EQ(buffer.Size(), 97u * 1024);
    EXPECT_LE(reallocations, 4u);
    EXPECT_FALSE(buffer.Append(block.data(), 100000 - buffer.Size() + 1));
    EXPECT_EQ(buffer.Size(), 97u * 1024);
    EXPECT_TRUE(buffer.Append(block.data(), 100000 - buffer.Size()));
    EXPECT_EQ(buffer.Size(), 100000u);
}

}  // namespace
