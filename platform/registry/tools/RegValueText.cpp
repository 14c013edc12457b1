/*
 * Converts registry value types and data between their stored bytes and the text the tool prints
 * and accepts. TypeName and TypeFromName share one table of seven known types. Display turns
 * stored bytes into the query column, and Parse turns command-line text back into bytes, using
 * ParseNumber for numbers and ParseHex for everything that is not a string or number type. Numbers
 * are little-endian in both directions, and IsUtf8 checks names one decoded code point at a time.
 */
#include "RegValueText.h"

#include "base/Utf.h"
#include "registry/Registry.h"

#include <charconv>
#include <cstdio>

namespace {

struct TypeEntry {
    DWORD type;
    const char* name;
};

// Used by both TypeName and TypeFromName, so a listed name read back gives the same type. A type
// outside the table prints as REG_0x..., which TypeFromName does not accept.
const TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE"},           {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},         {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// Appends the NUL that string data carries: "ab" becomes the three bytes 'a', 'b', 0.
std::string Terminated(std::string_view text)
{
    std::string s(text);
    s.push_back('\0');
    return s;
}

} // namespace

std::string RegValueText::TypeName(DWORD type)
{
    for (const auto& t : kTypes)
        if (t.type == type)
            return t.name;
    // A type outside the table prints in hex: type 32 gives "REG_0x20".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "REG_0x%X", static_cast<unsigned>(type));
    return buffer;
}

std::optional<DWORD> RegValueText::TypeFromName(std::string_view name)
{
    // The first entry matching under platform::EqualNoCase wins; no match gives nullopt.
    for (const auto& t : kTypes)
        if (platform::EqualNoCase(name, t.name))
            return t.type;
    return std::nullopt;
}

std::string RegValueText::Hex(std::span<const BYTE> data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (const BYTE b : data) {
        // High nibble first: byte 0x3A gives "3A".
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

bool RegValueText::ParseHex(std::string_view text, std::vector<BYTE>& data)
{
    // Odd lengths cannot form whole bytes. "ABC" is refused before data is cleared, so data keeps
    // its earlier contents.
    if (text.size() % 2)
        return false;
    data.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // The end check refuses a pair that parses only one digit, such as "A?". On a failure,
        // data holds the bytes parsed so far.
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (ec != std::errc() || end != text.data() + i + 2)
            return false;
        data.push_back(static_cast<BYTE>(value));
    }
    return true;
}

bool RegValueText::ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value)
{
    int base = 10;
    // "0x1F" parses as hex 31. "0x" alone is longer than nothing but not than 2, so it stays
    // decimal and fails at 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Past 64 bits from_chars reports out of range; max caps the rest, e.g. 4294967296 fails for a
    // DWORD.
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

std::string RegValueText::Display(DWORD type, std::span<const BYTE> data)
{
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return std::string(raw.substr(0, raw.find('\0')));
    case REG_MULTI_SZ: {
        // Every string of the list, empty ones too: only the list's closing terminator and the
        // last string's own terminator end it.
        std::string_view rest = raw;
        // One trailing NUL closes the list and one closes the last string. Bytes "a\0b\0\0" become
        // "a\0b", then print as a, a literal backslash-zero, and b.
        if (rest.size() >= 2 && rest.substr(rest.size() - 2) == std::string_view("\0\0", 2))
            rest.remove_suffix(1);
        if (!rest.empty() && rest.back() == '\0')
            rest.remove_suffix(1);
        std::string out;
        for (std::size_t at = 0;;) {
            const std::size_t end = rest.find('\0', at);
            out += rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            if (end == std::string_view::npos)
                break;
            out += "\\0";
            at = end + 1;
        }
        return out;
    }
    case REG_DWORD:
        if (data.size() == 4) {
            // Little-endian: bytes 01 02 00 00 give 0x201. The top byte is widened first so the
            // shift stays within unsigned range.
            const std::uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(v));
            return buffer;
        }
        // A DWORD whose data is not exactly 4 bytes shows as raw hex rather than a number.
        return Hex(data);
    case REG_QWORD:
        if (data.size() == 8) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | data[static_cast<std::size_t>(i)];
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
            return buffer;
        }
        return Hex(data);
    default:
        return Hex(data);
    }
}

bool RegValueText::Parse(DWORD type, std::string_view text, std::vector<BYTE>& data, std::string& error)
{
    data.clear();
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const std::string s = Terminated(text);
        data.assign(s.begin(), s.end());
        return true;
    }
    case REG_MULTI_SZ: {
        // Strings separated by the two characters "\0"; each stored with its terminator,
        // and one more terminator closes the list.
        std::string s;
        std::string_view rest = text;
        // "a\0b" is stored as 'a',0,'b',0,0. Empty text skips the loop and stores one NUL. A
        // leading or doubled separator yields an empty item, which is refused.
        while (!rest.empty()) {
            const std::size_t sep = rest.find("\\0");
            const std::string_view item = rest.substr(0, sep);
            if (item.empty()) {
                error = "Invalid REG_MULTI_SZ data: empty string in the list.";
                return false;
            }
            s += Terminated(item);
            if (sep == std::string_view::npos)
                break;
            rest.remove_prefix(sep + 2);
            // A separator at the very end would add an empty last string, so it is refused too.
            if (rest.empty()) {
                error = "Invalid REG_MULTI_SZ data: empty string in the list.";
                return false;
            }
        }
        s.push_back('\0');
        data.assign(s.begin(), s.end());
        return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
        const bool dword = type == REG_DWORD;
        std::uint64_t value = 0;
        if (!ParseNumber(text, dword ? 0xFFFFFFFFull : ~0ull, value)) {
            error = std::string("Invalid ") + (dword ? "REG_DWORD" : "REG_QWORD") + " data \"" + std::string(text) +
                    "\": a number from 0 to " + (dword ? "4294967295" : "18446744073709551615") +
                    ", decimal or 0x hexadecimal.";
            return false;
        }
        // Little-endian: 258 as REG_DWORD is stored as 02 01 00 00.
        for (int i = 0; i < (dword ? 4 : 8); ++i)
            data.push_back(static_cast<BYTE>(value >> (8 * i)));
        return true;
    }
    default:
        // REG_NONE, REG_BINARY and unlisted types take hex. Empty text gives zero bytes.
        if (!ParseHex(text, data)) {
            error = "Invalid " + TypeName(type) + " data \"" + std::string(text) +
                    "\": hexadecimal digits, two per byte.";
            return false;
        }
        return true;
    }
}

bool RegValueText::IsUtf8(std::string_view text)
{
    char32_t cp = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // A returned length of 0 marks bytes that do not decode. Empty text passes.
        const std::size_t length = platform::DecodeUtf8(text, pos, cp);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}
