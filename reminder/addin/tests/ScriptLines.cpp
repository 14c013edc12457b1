/*
 * Splits captured output at each newline, dropping the newlines and adding no empty line after a
 * final one, and counts how many of the lines contain a given substring.
 */
#include "ScriptLines.h"

#include <algorithm>
#include <sstream>

namespace addintest {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

} // namespace addintest
