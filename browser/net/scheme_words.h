// The word at a position of a text, as a handler program for URLs, hosts and addresses would
// take it. No Windows here.
#pragma once

#include <cstddef>
#include <string>

// Cuts `text` down to the word at `position` and gives its start and end (one past) in the
// original text. A word ends at blanks, commas and double quotes, and at "<", "(" or "[" on its
// left and ">", ")" or "]" on its right; "<" and ">" around it both belong to it; one final "."
// is dropped. False, with `text` emptied, when there is no word there.
bool GetWordAt(std::size_t position, std::string& text, std::size_t& start, std::size_t& end);
