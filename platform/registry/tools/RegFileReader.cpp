/*
 * Parses the text of a registry export file into a flat list of RegFileOperation records without
 * touching the registry itself. Parse decodes the raw bytes to UTF-8, then joins
 * backslash-continued physical lines into logical lines that keep the number of their first
 * physical line. It walks those lines in order: the header must come first, each bracketed section
 * opens or deletes a key, and each value line applies to the most recent opened key.
 * ParseValueData, ParseQuoted and ParseHexList turn the text on the right of '=' into a value type
 * and its bytes. Every failure stops the whole parse and is reported as a single "line N: ..."
 * message.
 */
#include "RegFileReader.h"

#include "RegFileWriter.h"
#include "RegValueText.h"
#include "base/Utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace {

// Strips spaces and tabs from both ends, and also carriage returns from the end, so CRLF line
// endings and padded items compare equal to their bare text.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Decode(std::string_view bytes)
{
    // UTF-16 with its byte order mark, in either order.
    const bool little = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        static_cast<unsigned char>(bytes[1]) == 0xFE;
    // A leading FF FE marks little-endian UTF-16 and a leading FE FF marks big-endian; both checks
    // look only at the first two bytes.
    const bool big = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                     static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (little || big) {
        // The mark takes two bytes and each code unit takes two more, so a 2-byte mark followed by
        // 6 bytes yields 3 units; a trailing odd byte is not read.
        std::u16string wide((bytes.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const unsigned first = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const unsigned second = static_cast<unsigned char>(bytes[3 + 2 * i]);
            // Each pair of bytes is combined in the order the mark names, for example FF FE 41 00
            // gives the single unit 0x0041.
            wide[i] = static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        }
        return platform::Utf16ToUtf8(wide);
    }
    // A UTF-8 byte order mark is removed, and any other input is taken as UTF-8 text exactly as it
    // stands.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return std::string(bytes);
}

std::string Fail(int line, const std::string& message)
{
    return "line " + std::to_string(line) + ": " + message;
}

} // namespace

// Reads one double-quoted string from the front of text into out and, on success, advances text
// past the closing quote so the caller can read what follows. For example, "a\"b" = 1 yields a"b
// and leaves " = 1" in text.
bool RegFileReader::ParseQuoted(std::string_view& text, std::string& out, bool allowLineEscapes)
{
    out.clear();
    // The string must start exactly at the first character, because callers trim leading space
    // before calling.
    if (text.empty() || text.front() != '"')
        return false;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            break;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves nothing to escape, which counts as malformed.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        // \n and \r are accepted only when allowLineEscapes is true: value names pass true, and
        // string data passes false, so a line break in string data is rejected.
        case 'n':
            if (!allowLineEscapes)
                return false;
            out += '\n';
            break;
        case 'r':
            if (!allowLineEscapes)
                return false;
            out += '\r';
            break;
        // Any other escape, such as \t, fails instead of being copied through.
        default:
            return false;
        }
    }
    // The loop only ends before the end of text by breaking on an unescaped quote, so reaching the
    // end means the string was never closed.
    if (i >= text.size())
        return false; // no closing quote
    text.remove_prefix(i + 1);
    return true;
}

// Parses comma-separated hexadecimal bytes such as "01, a,ff" into {0x01, 0x0a, 0xff}; blank input
// gives an empty list and succeeds.
bool RegFileReader::ParseHexList(std::string_view text, std::vector<BYTE>& data)
{
    data.clear();
    text = Trim(text);
    if (text.empty())
        return true;
    while (true) {
        const std::size_t comma = text.find(',');
        // With no comma, substr(0, npos) takes the rest of the text as the last item.
        const std::string_view item = Trim(text.substr(0, comma));
        unsigned value = 0;
        // Each item must hold one or two hex digits, so a trailing comma (an empty item) or "100"
        // fails, and every value fits a byte.
        if (item.empty() || item.size() > 2)
            return false;
        // from_chars accepts no sign and no 0x prefix here, and the end check rejects trailing
        // junk such as "1g".
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value, 16);
        if (ec != std::errc() || end != item.data() + item.size())
            return false;
        data.push_back(static_cast<BYTE>(value));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// Fills op.kind, op.type and op.data from the text after '=', or fills error and returns false.
bool RegFileReader::ParseValueData(std::string_view text, RegFileOperation& op, std::string& error)
{
    text = Trim(text);
    // A lone "-" means delete the value, and no type or data is read.
    if (text == "-") {
        op.kind = RegFileOperation::Kind::DeleteValue;
        return true;
    }
    op.kind = RegFileOperation::Kind::SetValue;
    if (!text.empty() && text.front() == '"') {
        std::string s;
        // Nothing but spaces may follow the closing quote.
        if (!ParseQuoted(text, s, false) || !Trim(text).empty()) {
            error = "malformed string data";
            return false;
        }
        op.type = REG_SZ;
        op.data.assign(s.begin(), s.end());
        // String data is stored as its UTF-8 bytes plus one terminating zero byte, so "ab" becomes
        // 61 62 00.
        op.data.push_back(0);
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        const std::string_view digits = text.substr(6);
        // Only hex digits may follow "dword:", so signs, spaces and a 0x prefix are rejected
        // before conversion.
        const bool allHex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (!allHex) {
            error = "malformed DWORD value \"" + std::string(digits) + "\"";
            return false;
        }
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // Digits that do not fit 64 bits make from_chars fail, and values above 32 bits are
        // refused; both produce the same range message.
        if (ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFull) {
            error = "DWORD value out of range: \"" + std::string(digits) + "\" (at most ffffffff)";
            return false;
        }
        op.type = REG_DWORD;
        // Stored least significant byte first, so dword:0000000a becomes 0a 00 00 00.
        for (int i = 0; i < 4; ++i)
            op.data.push_back(static_cast<BYTE>(value >> (8 * i)));
        return true;
    }
    // "hex:" gives REG_BINARY, and "hex(N):" gives type N, read as hexadecimal, for example
    // hex(7): gives type 7.
    if (text.substr(0, 3) == "hex") {
        std::string_view rest = text.substr(3);
        op.type = REG_BINARY;
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            // With no ')' the digits are empty, which fails before close + 1 is used to advance.
            const std::string_view digits = close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
            std::uint64_t type = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), type, 16);
            // Up to 8 hex digits keeps the type within a DWORD.
            if (digits.empty() || digits.size() > 8 || ec != std::errc() || end != digits.data() + digits.size()) {
                error = "malformed value type in \"" + std::string(text.substr(0, std::min<std::size_t>(text.size(), 16))) + "\"";
                return false;
            }
            op.type = static_cast<DWORD>(type);
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') {
            error = "malformed hex value";
            return false;
        }
        // ParseHexList clears op.data, so the data holds only the listed bytes.
        if (!ParseHexList(rest.substr(1), op.data)) {
            error = "malformed hexadecimal data \"" + std::string(Trim(rest.substr(1))) + "\"";
            return false;
        }
        return true;
    }
    error = "unrecognised value data \"" + std::string(text) + "\"";
    return false;
}

// Clears operations and fills it in file order, or stops at the first error with error set and
// operations holding what was parsed so far.
bool RegFileReader::Parse(std::string_view bytes, std::vector<RegFileOperation>& operations, std::string& error)
{
    operations.clear();
    const std::string text = Decode(bytes);

    // Physical lines, then logical lines (a line ending in a backslash continues).
    struct Line {
        int number;
        std::string text;
    };
    std::vector<Line> lines;
    {
        std::size_t pos = 0;
        int number = 0;
        bool continuing = false;
        // The loop runs once more after a final newline, so "a\n" gives the lines "a" and an empty
        // one, and empty input gives one empty line.
        while (pos <= text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos)
                nl = text.size();
            std::string_view physical = text;
            physical = physical.substr(pos, nl - pos);
            ++number;
            pos = nl + 1;
            const std::string_view trimmed = Trim(physical);
            // A continued line is appended, trimmed, to the previous logical line and keeps that
            // line's number: `"x"=hex:01,\` followed by `  02` becomes `"x"=hex:01,02`.
            if (continuing)
                lines.back().text += std::string(trimmed);
            else
                lines.push_back({number, std::string(trimmed)});
            std::string& last = lines.back().text;
            // Section lines beginning with '[' never continue, so a key name ending in a backslash
            // is kept whole; for other lines the trailing backslash is dropped before the join.
            continuing = !last.empty() && last.back() == '\\' && last.front() != '[';
            if (continuing)
                last.pop_back();
            if (nl == text.size())
                break;
        }
        // A last line that still ends in a backslash has nothing to join, so the file is rejected.
        if (continuing) {
            error = Fail(lines.back().number, "the file ends inside a continued line");
            return false;
        }
    }

    // Blank lines and lines starting with ';' are skipped everywhere, so comments may come before
    // the header.
    bool header = false;
    std::optional<RegKeyPath> current; // the key that value lines go to
    for (const auto& [number, line] : lines) {
        if (line.empty() || line.front() == ';')
            continue;
        // The first line with content must equal RegFileWriter::kHeader exactly after trimming.
        if (!header) {
            if (line != RegFileWriter::kHeader) {
                error = Fail(number, std::string("the file does not begin with \"") + RegFileWriter::kHeader + "\"");
                return false;
            }
            header = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = Fail(number, "malformed key section \"" + line + "\"");
                return false;
            }
            // Strips the brackets; a leading '-' inside them turns the section into a key
            // deletion.
            std::string_view inner = std::string_view(line).substr(1, line.size() - 2);
            const bool remove = !inner.empty() && inner.front() == '-';
            if (remove)
                inner.remove_prefix(1);
            if (!RegValueText::IsUtf8(inner)) {
                error = Fail(number, "a key name that is not UTF-8 text");
                return false;
            }
            auto path = RegKeyPath::Parse(inner);
            if (!path) {
                error = Fail(number, "invalid key name \"" + std::string(inner) + "\"");
                return false;
            }
            RegFileOperation op;
            op.key = *path;
            op.line = number;
            if (remove) {
                // The path is checked to be a real subkey before a tree deletion is queued.
                if (path->IsRoot()) {
                    error = Fail(number, "a root key cannot be deleted");
                    return false;
                }
                op.kind = RegFileOperation::Kind::DeleteKey;
                // After a deleted key there is no current key, so value lines directly after it
                // fail as being outside a key section.
                current.reset();
            } else {
                op.kind = RegFileOperation::Kind::CreateKey;
                current = *path;
            }
            operations.push_back(std::move(op));
            continue;
        }
        if (!current) {
            error = Fail(number, "a value line outside a key section");
            return false;
        }
        RegFileOperation op;
        op.key = *current;
        op.line = number;
        std::string_view rest = line;
        // '@' names the default value, which is stored as an empty name, which is why a quoted
        // empty name is refused below.
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else if (!ParseQuoted(rest, op.name, true)) {
            error = Fail(number, "malformed value name");
            return false;
        } else if (op.name.empty()) {
            error = Fail(number, "an empty value name (the default value is written @)");
            return false;
        } else if (!RegValueText::IsUtf8(op.name)) {
            error = Fail(number, "a value name that is not UTF-8 text");
            return false;
        }
        // Spaces are allowed between the name and '=' and after it, because ParseValueData trims
        // again.
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') {
            error = Fail(number, "'=' expected after the value name");
            return false;
        }
        rest.remove_prefix(1);
        std::string message;
        // The message from ParseValueData gets this line's number in front.
        if (!ParseValueData(rest, op, message)) {
            error = Fail(number, message);
            return false;
        }
        operations.push_back(std::move(op));
    }
    if (!header) {
        error = Fail(1, std::string("the file does not begin with \"") + RegFileWriter::kHeader + "\"");
        return false;
    }
    return true;
}
