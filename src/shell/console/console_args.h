#pragma once
// Splitting console lines: bare words, JSON strings in quotes, and JSON values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The next word: a bare run of non-space characters or a JSON string in quotes
// (unescaped). Advances `rest` past it. Empty optional at the end of the line
// or on a broken quoted string.
std::optional<std::string> nextWord(std::string_view& rest);
// Splits a line of JSON values separated by spaces at the top level.
std::optional<std::vector<std::string>> splitJsonValues(std::string_view text);
std::string_view trim(std::string_view s);

}  // namespace shell
