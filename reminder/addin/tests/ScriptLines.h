// What the host prints to a script, line by line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace addintest {

std::vector<std::string> Lines(const std::string& text);
// How many of the lines hold the text.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text);

} // namespace addintest
