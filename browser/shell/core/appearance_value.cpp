#include "appearance_value.h"

#include <cstdlib>

namespace web::shell {

std::string GetAppearanceField(std::string_view value, int index) {
    if (value.find(',') == std::string_view::npos) return {};
    for (int i = 0; i < index; ++i) {
        const auto comma = value.find(',');
        if (comma == std::string_view::npos) return {};
        value.remove_prefix(comma + 1);
    }
    return std::string(value.substr(0, value.find(',')));
}

long long GetAppearanceNumber(std::string_view field) {
    if (field.empty()) return kAppearanceDefault;
    const std::string text(field);
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string FormatAppearanceValue(std::string_view face, int size, std::int64_t colour) {
    std::string value(face);
    value += ',';
    if (size != kAppearanceDefault) value += std::to_string(size);
    value += ',';
    if (colour != kAppearanceDefault) value += std::to_string(static_cast<std::uint32_t>(colour));
    return value;
}

}  // namespace web::shell
