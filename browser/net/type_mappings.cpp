/*
 * Converts rows of the type table to their stored text and back, and searches them by MIME type or
 * extension. ParseMappingValue cuts a value up with GetMappingField and builds the row through
 * MakeRow, which Add and SetAt use too; FormatMappingValue writes the matching form, so the two
 * must change together. Lists inside a row are walked with ListItem, and the first row that
 * matches wins. The last functions check row names and build the line that starts a row's program.
 */
#include "type_mappings.h"

#include "content_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

// The first entry has a second use: TypeMappingsNeedDefaults looks for it to tell whether a table
// has been stored.
const BuiltInMapping kBuiltInMappings[6] = {
    {150, "HTML Text", ContentKind::Html, "text/html", ".htm, .html, .shtml"},
    {151, "Plain Text", ContentKind::PlainText, "text/plain", ".txt"},
    {144, "GIF Image", ContentKind::Gif, "image/gif", ".gif"},
    {146, "JPEG Image", ContentKind::Jpeg, "image/jpeg", ".jpg, .jpeg"},
    {145, "TIFF Image", ContentKind::Tiff, "image/tiff", ".tiff, .tif"},
    {147, "X-Windows Bitmap", ContentKind::XBitmap, "image/x-xbitmap", ".xbm"},
};

namespace {

constexpr char kBackquote = '`';

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The casts are needed because tolower is undefined for negative char values, which letters
// outside ASCII can have.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A double quote inside a text would end its quoted field early, so it is stored as a backquote
// and turned back by GetMappingField.
std::string Escape(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '"', kBackquote);
    return out;
}

// Leading blanks, then a decimal number; 0 when there is none.
int NumberField(const std::string& field) {
    return static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
}

// Only the lowest bit of each flag number counts: 1 and 3 set the flag, 0 and 2 leave it clear.
CTypeMapping MakeRow(int kind, std::string_view name, std::string_view command, std::string_view mimeTypes,
                     std::string_view extensions, int builtIn, int inlineViewer, int autoLaunch) {
    CTypeMapping row;
    row.kind = kind;
    row.name = name;
    row.command = command;
    row.mimeTypes = mimeTypes;
    row.extensions = extensions;
    row.flags = (builtIn & 1 ? kMappingBuiltIn : 0u) | (inlineViewer & 1 ? kMappingInlineViewer : 0u) |
                (autoLaunch & 1 ? kMappingAutoLaunch : 0u);
    return row;
}

}  // namespace

// Walks from the front and cuts off one field per pass. For 9, "a, b", "x/y" and index 1, the
// first pass takes 9 up to its comma and the second takes a, b from between the quotes, so a comma
// inside quotes does not split a field.
std::string GetMappingField(std::string_view value, int index) {
    std::string_view rest = value;
    std::string_view field;
    for (int k = 0; k <= index; ++k) {
        const std::size_t at = rest.find_first_of("\",");
        if (at == std::string_view::npos) {
            field = rest;
        } else if (rest[at] == '"') {
            const std::size_t close = rest.find('"', at + 1);
            // An opening quote without a closing one gives an empty text, for this field and for
            // those after it.
            if (close == std::string_view::npos) return {};
            field = rest.substr(at + 1, close - at - 1);
            rest.remove_prefix(close + 1);
            // Drops the comma after the closing quote; left in place, it would be read as an extra
            // empty field.
            if (k < index && !rest.empty()) rest.remove_prefix(1);
        } else {
            field = rest.substr(0, at);
            rest.remove_prefix(at + 1);
        }
    }
    std::string out(Trim(field));
    std::replace(out.begin(), out.end(), kBackquote, '"');
    return out;
}

// The name is not part of the text, since it is stored as the key of the row. A row of kind 3
// without a command, for text/html and .htm with flags 3, becomes 3, "", "text/html", ".htm", 1,
// 1, 0.
std::string FormatMappingValue(const CTypeMapping& row) {
    return std::to_string(row.kind) + ", \"" + Escape(row.command) + "\", \"" + Escape(row.mimeTypes) +
           "\", \"" + Escape(row.extensions) + "\", " + std::to_string(row.flags & kMappingBuiltIn ? 1 : 0) +
           ", " + std::to_string(row.flags & kMappingInlineViewer ? 1 : 0) + ", " +
           std::to_string(row.flags & kMappingAutoLaunch ? 1 : 0);
}

// Rejects nothing: a number field that does not start with a number is read as 0.
CTypeMapping ParseMappingValue(std::string_view name, std::string_view value) {
    return MakeRow(NumberField(GetMappingField(value, 0)), name, GetMappingField(value, 1),
                   GetMappingField(value, 2), GetMappingField(value, 3),
                   NumberField(GetMappingField(value, 4)), NumberField(GetMappingField(value, 5)),
                   NumberField(GetMappingField(value, 6)));
}

// In ".jpg, .jpeg" item 1 is ".jpeg" and item 2 is nothing. An empty list still has an item 0,
// which is empty, so the searches below test for empty items as well as for the end.
std::optional<std::string_view> ListItem(std::string_view list, int index) {
    for (int k = 0; k < index; ++k) {
        const std::size_t comma = list.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        list.remove_prefix(comma + 1);
    }
    return Trim(list.substr(0, list.find(',')));
}

int CTypeMappings::Add(int kind, std::string_view name, std::string_view command, std::string_view mimeTypes,
                       std::string_view extensions, int builtIn, int inlineViewer, int autoLaunch) {
    // Out of memory: 0, and the table stays as it was.
    try {
        m_rows.push_back(
            MakeRow(kind, name, command, mimeTypes, extensions, builtIn, inlineViewer, autoLaunch));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The index of the new row, so the first row added to an empty table gives 0 too.
    return GetCount() - 1;
}

int CTypeMappings::SetAt(int index, int kind, std::string_view name, std::string_view command,
                         std::string_view mimeTypes, std::string_view extensions, int builtIn,
                         int inlineViewer, int autoLaunch) {
    // at() throws std::out_of_range for a bad index, and a negative one turns into a huge number
    // that fails the same way. RemoveAt, by contrast, ignores a bad index.
    m_rows.at(static_cast<std::size_t>(index)) =
        MakeRow(kind, name, command, mimeTypes, extensions, builtIn, inlineViewer, autoLaunch);
    return index;
}

void CTypeMappings::RemoveAt(int index) {
    if (index >= 0 && index < GetCount()) m_rows.erase(m_rows.begin() + index);
}

// Appends without looking at the name; IsMappingNameFree is a separate check.
void CTypeMappings::AddStored(std::string_view name, std::string_view value) {
    m_rows.push_back(ParseMappingValue(name, value));
}

// Rows are tried in table order, so when two list the same type the earlier one is returned.
const CTypeMapping* CTypeMappings::FindByMimeType(std::string_view mimeType) const {
    for (const CTypeMapping& row : m_rows) {
        for (int i = 0;; ++i) {
            const auto item = ListItem(row.mimeTypes, i);
            if (!item) break;
            // An empty item names no type, so a row without types never claims an untyped reply.
            if (!item->empty() && EqualsNoCase(*item, mimeType)) return &row;
        }
    }
    return nullptr;
}

const CTypeMapping* CTypeMappings::FindByExtension(std::string_view path) const {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    // Keeps the dot, as the stored extensions do: "/a/b.tar.gz" gives ".gz". A query left on the
    // path would become part of the extension and spoil the match.
    const std::string_view extension = path.substr(dot);
    for (const CTypeMapping& row : m_rows) {
        for (int i = 0;; ++i) {
            const auto item = ListItem(row.extensions, i);
            if (!item) break;
            if (!item->empty() && EqualsNoCase(*item, extension)) return &row;
        }
    }
    return nullptr;
}

// exceptIndex lets a row being edited keep its own name; -1 leaves no row out.
bool IsMappingNameFree(const CTypeMappings& table, std::string_view name, int exceptIndex) {
    if (Trim(name).empty()) return false;
    for (int i = 0; i < table.GetCount(); ++i) {
        if (i != exceptIndex && EqualsNoCase(table.GetAt(i).name, name)) return false;
    }
    return true;
}

// C:\My Tools\view.exe, when it names a file, gets quotes around it. A command such as view.exe /p
// that names no file is returned unchanged, so its argument stays separate.
std::string QuoteWholeProgramPath(std::string_view command, bool namesExistingFile) {
    const bool quoted = !command.empty() && command.front() == '"';
    if (!namesExistingFile || quoted || command.find(' ') == std::string_view::npos)
        return std::string(command);
    return "\"" + std::string(command) + "\"";
}

std::optional<std::string> MappingLaunchLine(std::string_view command, std::string_view path,
                                             bool commandNamesFile) {
    if (Trim(command).empty()) return std::nullopt;
    return HelperCommandLine(QuoteWholeProgramPath(command, commandNamesFile), path);
}
