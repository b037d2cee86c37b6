#include "scheme_words.h"

#include <string_view>

namespace {

constexpr std::string_view kAlwaysStops = " ,\"";
constexpr std::string_view kLeftStops = " ,\"<([";
constexpr std::string_view kRightStops = " ,\">)]";

bool IsAny(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

}  // namespace

bool GetWordAt(std::size_t position, std::string& text, std::size_t& start, std::size_t& end) {
    if (position >= text.size() || IsAny(text[position], kAlwaysStops)) {
        text.clear();
        return false;
    }
    std::size_t left = position;  // the first character of the word
    while (left > 0 && !IsAny(text[left - 1], kLeftStops)) --left;
    std::size_t right = position + 1;  // one past its last character
    while (right < text.size() && !IsAny(text[right], kRightStops)) ++right;
    if (left > 0 && text[left - 1] == '<' && right < text.size() && text[right] == '>') {
        --left;
        ++right;
    }
    if (right > left && text[right - 1] == '.') --right;
    if (right == left) {
        text.clear();
        return false;
    }
    text = text.substr(left, right - left);
    start = left;
    end = right;
    return true;
}
