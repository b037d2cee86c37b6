// The stored form of one appearance item: face, size and colour joined by commas, where an
// empty size or colour (and a value with no comma at all) means the item's default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace web::shell {

inline constexpr int kAppearanceDefault = -1;

// Field `index` (from 0) of the value; every field is empty when the value has no comma.
std::string GetAppearanceField(std::string_view value, int index);
// The field read with the C library's decimal conversion; -1 when it is empty.
long long GetAppearanceNumber(std::string_view field);
// "face,size,colour" with the size in decimal and the colour as an unsigned decimal COLORREF;
// -1 leaves its field empty.
std::string FormatAppearanceValue(std::string_view face, int size, std::int64_t colour);

}  // namespace web::shell
