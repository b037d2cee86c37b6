// The tags and character entities that pages are read with. Both tables are searched in their
// order, so a shorter name that comes later loses to a longer one that comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace web::render {

enum class TagId : std::uint8_t {
    None = 0,
    Title = 1,
    I = 2,
    B = 3,
    Tt = 4,
    U = 5,
    Em = 6,
    Strong = 7,
    Code = 8,
    P = 9,
    Img = 10,
    Head = 11,
    Body = 12,
    Html = 13,
    H1 = 14,
    H2 = 15,
    H3 = 16,
    H4 = 17,
    H5 = 18,
    H6 = 19,
    Ul = 20,
    ImplicitList = 21,
    Br = 22,
    Declaration = 23,
    Comment = 24,
    A = 25,
    Address = 26,
    Li = 27,
    Ol = 28,
    Menu = 29,
    Dir = 30,
    Hr = 31,
    Dl = 32,
    Dt = 33,
    Dd = 34,
    Base = 35,
    Form = 36,
    Input = 37,
    Kbd = 38,
    Link = 39,
    Listing = 40,
    Meta = 41,
    NextId = 42,
    Option = 43,
    PlainText = 44,
    Pre = 45,
    Samp = 46,
    Select = 47,
    TextArea = 48,
    Var = 49,
    Strike = 50,
    Xmp = 51,
    BlockQuote = 52,
    IsIndex = 53,
    Cite = 54,
    Center = 55,
    BaseFont = 56,
    Font = 57,
    Table = 58,
    Tr = 59,
    Td = 60,
    Th = 61,
};

struct TagRow {
    std::string_view name;
    TagId id;
};

struct EntityRow {
    std::string_view name;
    std::uint8_t code;
};

std::span<const TagRow> TagTable();
std::span<const EntityRow> EntityTable();

// The first row whose name matches the start of `text` without regard to case. Only names that
// fit in `text` can match.
const TagRow* MatchTag(std::string_view text);

// The first entity whose name is a prefix of `text`, compared with case.
const EntityRow* MatchEntity(std::string_view text);

}  // namespace web::render
