// The table that says what a fetched document is and what to do with it: rows of MIME types and
// extensions with a content kind, a program and flags, and their stored text form. No Windows
// here; the registry side is type_mappings_registry.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Content kinds, shared by the rows and by the transfer's choice of viewer.
enum class ContentKind : int {
    Undecided = 1,
    SaveToFile = 2,
    Html = 3,
    PlainText = 4,
    Gif = 5,
    Jpeg = 6,
    XBitmap = 7,
    Tiff = 8,
    Helper = 9,
};

enum TypeMappingFlags : unsigned {
    kMappingBuiltIn = 1,
    kMappingInlineViewer = 2,
    kMappingAutoLaunch = 4,
};

struct CTypeMapping {
    int kind = 0;
    std::string name;
    std::string command;
    std::string mimeTypes;
    std::string extensions;
    unsigned flags = 0;

    // A row is shown inline only when it is built in and marked for the inline viewer.
    bool ShowsInline() const {
        return (flags & (kMappingBuiltIn | kMappingInlineViewer)) == (kMappingBuiltIn | kMappingInlineViewer);
    }
};

struct BuiltInMapping {
    int stringId;
    const char* name;
    ContentKind kind;
    const char* mimeTypes;
    const char* extensions;
};

// The rows written when none are stored, in writing order; every one has flags 3.
extern const BuiltInMapping kBuiltInMappings[6];
constexpr int kHtmlTextStringId = 150;
constexpr unsigned kBuiltInFlags = kMappingBuiltIn | kMappingInlineViewer;

class CTypeMappings {
public:
    int GetCount() const { return static_cast<int>(m_rows.size()); }
    const CTypeMapping& GetAt(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    const std::vector<CTypeMapping>& Rows() const { return m_rows; }

    int Add(int kind, std::string_view name, std::string_view command, std::string_view mimeTypes,
            std::string_view extensions, int builtIn, int inlineViewer, int autoLaunch);
    int SetAt(int index, int kind, std::string_view name, std::string_view command,
              std::string_view mimeTypes, std::string_view extensions, int builtIn, int inlineViewer,
              int autoLaunch);
    void RemoveAt(int index);
    void RemoveAll() { m_rows.clear(); }
    // Appends a row read from its stored text.
    void AddStored(std::string_view name, std::string_view value);

    // The type is compared as passed; the caller cuts parameters off first.
    const CTypeMapping* FindByMimeType(std::string_view mimeType) const;
    // Goes by the text from the last "." of a path or URL path.
    const CTypeMapping* FindByExtension(std::string_view path) const;

private:
    std::vector<CTypeMapping> m_rows;
};

// Field |index| of a stored row: quoted or comma-separated, trimmed, backquotes read as double
// quotes. A number past the last field gives the last field again.
std::string GetMappingField(std::string_view value, int index);
// The stored text of a row: kind, the three quoted texts, and the three flag bits.
std::string FormatMappingValue(const CTypeMapping& row);
CTypeMapping ParseMappingValue(std::string_view name, std::string_view value);
// Whether |name| may name a row: not empty, and no other row (ignoring |exceptIndex|) has it,
// compared without case. The stored table is keyed by name, so a second one would be lost.
bool IsMappingNameFree(const CTypeMappings& table, std::string_view name, int exceptIndex);
// The program part of a launch: a command that as a whole names an existing file (a path with
// blanks picked by Browse) is quoted, so that it is not read as a shorter program and arguments.
std::string QuoteWholeProgramPath(std::string_view command, bool namesExistingFile);
// The line that starts a mapping's program on a downloaded file, or nothing for a mapping without
// a program: the line would then be the file alone, and the download would run itself.
std::optional<std::string> MappingLaunchLine(std::string_view command, std::string_view path,
                                             bool commandNamesFile);
// Item |index| of a comma-separated list, trimmed; nothing when the list has fewer items.
std::optional<std::string_view> ListItem(std::string_view list, int index);
