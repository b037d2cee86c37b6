#include "html_tags.h"

namespace web::render {
namespace {

constexpr TagRow kTags[] = {
    {"BLOCKQUOTE", TagId::BlockQuote},
    {"PLAINTEXT", TagId::PlainText},
    {"TEXTAREA", TagId::TextArea},
    {"BASEFONT", TagId::BaseFont},
    {"ISINDEX", TagId::IsIndex},
    {"ADDRESS", TagId::Address},
    {"LISTING", TagId::Listing},
    {"STRONG", TagId::Strong},
    {"NEXTID", TagId::NextId},
    {"CENTER", TagId::Center},
    {"OPTION", TagId::Option},
    {"SELECT", TagId::Select},
    {"STRIKE", TagId::Strike},
    {"TITLE", TagId::Title},
    {"TABLE", TagId::Table},
    {"INPUT", TagId::Input},
    {"SAMP", TagId::Samp},
    {"HEAD", TagId::Head},
    {"BASE", TagId::Base},
    {"BODY", TagId::Body},
    {"CODE", TagId::Code},
    {"CITE", TagId::Cite},
    {"HTML", TagId::Html},
    {"MENU", TagId::Menu},
    {"FORM", TagId::Form},
    {"FONT", TagId::Font},
    {"LINK", TagId::Link},
    {"META", TagId::Meta},
    {"VAR", TagId::Var},
    {"XMP", TagId::Xmp},
    {"KBD", TagId::Kbd},
    {"IMG", TagId::Img},
    {"DIR", TagId::Dir},
    {"PRE", TagId::Pre},
    {"!--", TagId::Comment},
    {"TT", TagId::Tt},
    {"EM", TagId::Em},
    {"UL", TagId::Ul},
    {"OL", TagId::Ol},
    {"BR", TagId::Br},
    {"LI", TagId::Li},
    {"HR", TagId::Hr},
    {"DL", TagId::Dl},
    {"DT", TagId::Dt},
    {"DD", TagId::Dd},
    {"H1", TagId::H1},
    {"H2", TagId::H2},
    {"H3", TagId::H3},
    {"H4", TagId::H4},
    {"H5", TagId::H5},
    {"H6", TagId::H6},
    {"TR", TagId::Tr},
    {"TD", TagId::Td},
    {"TH", TagId::Th},
    {"P", TagId::P},
    {"I", TagId::I},
    {"B", TagId::B},
    {"U", TagId::U},
    {"A", TagId::A},
    {"!", TagId::Declaration},
};
static_assert(std::size(kTags) == 60);

constexpr EntityRow kEntities[] = {
    {"lt", 60},      {"gt", 62},      {"amp", 38},     {"quot", 34},    {"copy", 169},   {"AElig", 198},
    {"Aacute", 193}, {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},  {"Atilde", 195}, {"Auml", 196},
    {"Ccedil", 199}, {"ETH", 208},    {"Eacute", 201}, {"Ecirc", 202},  {"Egrave", 200}, {"Euml", 203},
    {"Iacute", 205}, {"Icirc", 206},  {"Igrave", 204}, {"Iuml", 207},   {"Ntilde", 209}, {"Oacute", 211},
    {"Ocirc", 212},  {"Ograve", 210}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},   {"THORN", 222},
    {"Uacute", 218}, {"Ucirc", 219},  {"Ugrave", 217}, {"Uuml", 220},   {"Yacute", 221}, {"aacute", 225},
    {"acirc", 226},  {"aelig", 230},  {"agrave", 224}, {"aring", 229},  {"atilde", 227}, {"auml", 228},
    {"ccedil", 231}, {"eacute", 233}, {"ecirc", 234},  {"egrave", 232}, {"eth", 240},    {"euml", 235},
    {"iacute", 237}, {"icirc", 238},  {"igrave", 236}, {"iuml", 239},   {"ntilde", 241}, {"oacute", 243},
    {"ocirc", 244},  {"ograve", 242}, {"oslash", 248}, {"otilde", 245}, {"ouml", 246},   {"reg", 174},
    {"szlig", 223},  {"thorn", 254},  {"uacute", 250}, {"ucirc", 251},  {"ugrave", 249}, {"uuml", 252},
    {"yacute", 253}, {"yuml", 255},   {"nbsp", 32},
};
static_assert(std::size(kEntities) == 69);

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::span<const TagRow> TagTable() {
    return kTags;
}
std::span<const EntityRow> EntityTable() {
    return kEntities;
}

const TagRow* MatchTag(std::string_view text) {
    for (const auto& row : kTags) {
        if (row.name.size() > text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < row.name.size() && same; ++i) same = Upper(text[i]) == row.name[i];
        if (same) return &row;
    }
    return nullptr;
}

const EntityRow* MatchEntity(std::string_view text) {
    for (const auto& row : kEntities)
        if (text.substr(0, row.name.size()) == row.name) return &row;
    return nullptr;
}

}  // namespace web::render
