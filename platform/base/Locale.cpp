/*
 * Implements the locale functions over the table that platform::FindLocale searches. Every entry
 * point first turns its LCID into a LocaleData through Resolve, which maps the default locales to
 * real ones and sets ERROR_INVALID_PARAMETER for unknown ones. Date and time formatting parse a
 * picture into runs of format letters and literal text, then render each element and copy the
 * result out through Deliver. String comparison decodes both strings to code points, maps each to
 * a Weight and compares in levels: class and base letter, then length, then accent, then case. The
 * thread's locale lives in a thread_local that stays empty until SetThreadLocale.
 */
#include "base/Locale.h"

#include "base/LastError.h"
#include "base/LocaleTable.h"
#include "base/SettingsSource.h"
#include "base/UiLanguage.h"
#include "base/Utf.h"
#include "base/WinError.h"
#include "base/WinTime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::LocaleData;

// Empty until SetThreadLocale succeeds on this thread; until then GetThreadLocale reads the
// environment again on every call.
thread_local std::optional<LCID> t_locale;

// Null, with ERROR_INVALID_PARAMETER set, for a locale the table does not know, so callers only
// need to return 0.
const LocaleData* Resolve(LCID locale)
{
    // LOCALE_USER_DEFAULT follows the UI language through UiLocale; the system default and the
    // neutral locale both become the user's locale from the environment.
    if (locale == LOCALE_USER_DEFAULT)
        locale = platform::UiLocale();
    else if (locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL)
        locale = GetUserDefaultLCID();
    const LocaleData* data = platform::FindLocale(locale);
    if (!data)
        SetLastError(ERROR_INVALID_PARAMETER);
    return data;
}

// Writes text and its zero as the platform's text functions do: with size 0 the characters
// needed, else all of it or nothing.
int Deliver(const std::string& text, LPSTR buffer, int size)
{
    // Counts the terminating zero, so an empty text needs 1.
    const int needed = static_cast<int>(text.size() + 1);
    // A size of 0 is a size query and ignores buffer, which may then be null.
    if (size == 0)
        return needed;
    if (!buffer || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Nothing is written when the buffer is too small; there is no truncated result.
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return needed;
}

// One element of a picture string: a run of one format letter, or literal text.
struct Element {
    char letter = 0; // 0 for literal text
    std::size_t count = 0;
    std::string text;
};

// Splits a picture into elements, merging adjacent literal characters into one element. For
// "dd.MM.yyyy" with letters "dMyg" the result is {d,2}, ".", {M,2}, ".", {y,4}. Text in single
// quotes is literal even when it holds format letters, and a doubled quote, inside or outside
// quotes, gives one apostrophe.
std::vector<Element> ParsePicture(std::string_view picture, std::string_view letters)
{
    std::vector<Element> out;
    auto literal = [&](char c) {
        if (out.empty() || out.back().letter != 0)
            out.push_back({});
        out.back().text += c;
    };
    // i is advanced inside each branch, as a run or a quoted section takes up more than one
    // character.
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
            literal('\'');
            i += 2;
            continue;
        }
        if (c == '\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        literal('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(picture[i++]);
            }
            if (out.empty() || out.back().letter != 0)
                out.push_back({}); // an empty quoted text still separates two runs
            continue;
        }
        if (letters.find(c) != std::string_view::npos) {
            std::size_t n = 0;
            while (i < picture.size() && picture[i] == c) {
                ++n;
                ++i;
            }
            out.push_back({c, n, {}});
            continue;
        }
        literal(c);
        ++i;
    }
    return out;
}

// With width 1 there is no padding (5 gives "5"); with width 2 a zero pads to two digits (5 gives
// "05").
std::string Number(int value, std::size_t width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", static_cast<int>(width), value);
    return text;
}

bool ValidDate(const SYSTEMTIME& t)
{
    // The year range matches what a SYSTEMTIME can hold; DaysInMonth makes 29 February valid only
    // in leap years.
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= platform::DaysInMonth(t.wYear, t.wMonth);
}

bool ValidTime(const SYSTEMTIME& t)
{
    // Only the time fields are checked, so the date fields of a SYSTEMTIME given for a time may
    // hold anything.
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The time to format: the one given, or now in local time. False (ERROR_INVALID_PARAMETER) when
// it is not valid.
bool TimeToFormat(const SYSTEMTIME* given, bool (*valid)(const SYSTEMTIME&), SYSTEMTIME& t)
{
    if (given)
        t = *given;
    else
        GetLocalTime(&t);
    if (valid(t))
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Drops the element at index i and the separator text before it (back to the previous format
// element), as the TIME_NO... flags leave out a part with its separator.
void DropWithSeparator(std::vector<Element>& elements, std::size_t i)
{
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
    // Removes the literal before the dropped part unless it is the first element, so for "h:mm:ss"
    // dropping the seconds also removes the ":" before them.
    if (i > 0 && elements[i - 1].letter == 0 && i - 1 > 0)
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i - 1));
    else if (i < elements.size() && elements[i].letter == 0 && (i == 0 || elements[i - 1].letter == 0))
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i)); // a leading part: the text after it
}

// Collation of one code point: its class (symbol, digit, letter), base letter, accent and case.
struct Weight {
    // 0 for symbols, 1 for digits, 2 for letters; compared first, so symbols sort before digits
    // and digits before letters.
    int group = 0;
    char32_t base = 0;
    char32_t accent = 0;
    // 1 for capitals; 0 sorts first, so a small letter comes before its capital.
    int upper = 0;
};

// Indexed by code point minus 0xC0 and minus 0x100; each entry is the base letter, and '*' or '/'
// marks a code point that is not a letter.
constexpr std::string_view kLatin1Base = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
constexpr std::string_view kLatinExtendedABase =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// ASCII letters and Latin letters up to 0x17F fold to a small base letter, with the code point
// kept as the accent key. Digits and other ASCII characters return early with accent and case left
// at 0.
Weight WeightOf(char32_t cp)
{
    Weight w;
    char base = 0;
    if (cp < 0x80) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
            base = static_cast<char>(cp);
        else if (cp >= '0' && cp <= '9') {
            w.group = 1;
            w.base = cp;
            return w;
        } else {
            w.base = cp;
            return w;
        }
    } else if (cp >= 0xC0 && cp <= 0xFF) {
        base = kLatin1Base[cp - 0xC0];
        w.accent = cp;
    } else if (cp >= 0x100 && cp <= 0x17F) {
        base = kLatinExtendedABase[cp - 0x100];
        w.accent = cp;
    }
    // Non-letters from the Latin-1 table keep their own code point in group 0, so they sort as
    // symbols.
    if (base == '*' || base == '/') {
        w.base = cp;
        return w;
    }
    if (base) {
        w.group = 2;
        w.upper = base >= 'A' && base <= 'Z';
        w.base = static_cast<char32_t>(w.upper ? base - 'A' + 'a' : base);
        // The accent step tells accented forms apart from the plain letter and from each other:
        // its key is the small form of the accented letter.
        if (w.accent && w.upper)
            w.accent = cp == 0x178 ? 0xFF : (cp < 0x100 ? cp + 0x20 : cp + 1);
        return w;
    }
    // Greek and Cyrillic capitals and small letters fold together.
    w.group = 2;
    // 0x3A2 is left out of the Greek capitals; it falls to the last branch and keeps its own code
    // point.
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) {
        // For example 0x410 folds onto 0x430, its small form, with upper set.
        w.base = cp + 0x20;
        w.upper = 1;
    } else if (cp >= 0x410 && cp <= 0x42F) {
        w.base = cp + 0x20;
        w.upper = 1;
    } else if (cp >= 0x400 && cp <= 0x40F) {
        w.base = cp + 0x50;
        w.upper = 1;
    } else if ((cp >= 0x3B1 && cp <= 0x3C9) || (cp >= 0x430 && cp <= 0x45F)) {
        w.base = cp;
    } else {
        // Code points from 0x2000 to 0x2FFF are treated as symbols; every other unknown code point
        // is a letter weighed by its code point.
        w.group = cp >= 0x2000 && cp < 0x3000 ? 0 : 2; // punctuation and symbols of the general blocks
        w.base = cp;
    }
    return w;
}

// The weights of a text. Letters that stand for two (ß, Æ, Œ) sort as those two, told apart
// from them by the accent step.
std::vector<Weight> WeightsOf(const std::vector<char32_t>& text, DWORD flags)
{
    std::vector<Weight> out;
    for (char32_t c : text) {
        // These letters expand to two weights that compare equal to the two-letter spelling at the
        // first level. Their accent key is the letter itself, so "ss" sorts before the single
        // letter at the accent level, as a plain 's' has accent 0.
        const char* pair = c == 0xDF ? "ss" : c == 0xC6 ? "AE" : c == 0xE6 ? "ae" : c == 0x152 ? "OE" : c == 0x153 ? "oe" : nullptr;
        if (pair) {
            for (int i = 0; i < 2; ++i) {
                Weight w = WeightOf(static_cast<char32_t>(pair[i]));
                w.accent = c;
                out.push_back(w);
            }
            continue;
        }
        Weight w = WeightOf(c);
        // With NORM_IGNORESYMBOLS, group 0 weights are left out entirely, so "a-b" and "ab" then
        // compare equal.
        if (!(flags & NORM_IGNORESYMBOLS) || w.group != 0)
            out.push_back(w);
    }
    return out;
}

int CompareWeights(const std::vector<char32_t>& a, const std::vector<char32_t>& b, DWORD flags)
{
    const std::vector<Weight> wa = WeightsOf(a, flags);
    const std::vector<Weight> wb = WeightsOf(b, flags);
    // Compares one key over the common prefix only; a difference in length is judged separately.
    auto level = [&](auto key) -> int {
        const std::size_t n = std::min(wa.size(), wb.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto ka = key(wa[i]);
            const auto kb = key(wb[i]);
            if (ka != kb)
                return ka < kb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
        }
        return CSTR_EQUAL;
    };
    int result = level([](const Weight& w) { return std::make_pair(w.group, w.base); });
    if (result != CSTR_EQUAL)
        return result;
    // Length counts only once the base letters of the common prefix agree, so "b" is still greater
    // than "abc" while "ab" is less than "abc".
    if (wa.size() != wb.size())
        return wa.size() < wb.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    if (!(flags & NORM_IGNORENONSPACE)) {
        result = level([](const Weight& w) { return w.accent; });
        if (result != CSTR_EQUAL)
            return result;
    }
    // Case is the last level: "abc" against "Abc" agrees on base, length and accent and then gives
    // CSTR_LESS_THAN, as small letters carry upper 0.
    if (!(flags & NORM_IGNORECASE))
        result = level([](const Weight& w) { return w.upper; });
    return result;
}

// The flags accepted; any other bit fails with ERROR_INVALID_FLAGS before any comparison.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_STRINGSORT |
                                0x00000010 /* LINGUISTIC_IGNORECASE */ | 0x00000020 /* LINGUISTIC_IGNOREDIACRITIC */ |
                                0x00010000 /* NORM_IGNOREKANATYPE */ | 0x00020000 /* NORM_IGNOREWIDTH */ |
                                0x08000000 /* NORM_LINGUISTIC_CASING */;

int CompareCodePoints(LCID locale, DWORD flags, const std::vector<char32_t>& a, const std::vector<char32_t>& b)
{
    if (flags & ~kCompareFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The locale is only checked for existence; the ordering is the same for every known locale,
    // and LOCALE_INVARIANT needs no lookup.
    if (locale != LOCALE_INVARIANT && !Resolve(locale))
        return 0;
    // The linguistic ignore flags act as NORM_IGNORECASE and NORM_IGNORENONSPACE.
    if (flags & 0x10)
        flags |= NORM_IGNORECASE;
    if (flags & 0x20)
        flags |= NORM_IGNORENONSPACE;
    return CompareWeights(a, b, flags);
}

} // namespace

LCID GetUserDefaultLCID()
{
    // The first variable that is set and non-empty decides; if its name is unknown the result is
    // 1033 and later variables are not consulted.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            const LocaleData* data = platform::FindLocaleByName(value);
            return data ? data->lcid : 1033;
        }
    }
    return 1033;
}

namespace platform {

LCID UiLocale()
{
    // The mask keeps the primary language bits of both values.
    const LCID user = GetThreadLocale();
    const LANGID ui = GetThreadUILanguage();
    // Primary languages: de_AT stays de_AT under a German UI.
    if ((user & 0x3FF) == (ui & 0x3FF))
        return user;
    return ui;
}

// The year and the separator next to it are cut out of the locale's short-date pattern.
// "dd.MM.yyyy" gives "dd.MM." and "M/d/yyyy" gives "M/d"; "yyyy-MM-dd" loses the year and the "-"
// after it, giving "MM-dd".
std::string DayMonthPicture(LCID locale)
{
    char pattern[80] = {};
    // A failed lookup, for an unknown locale or a pattern too long for the buffer, gives the fixed
    // picture.
    if (!GetLocaleInfoA(locale, LOCALE_SSHORTDATE, pattern, sizeof pattern))
        return "dd.MM.";
    const std::string_view text(pattern);
    const std::size_t start = text.find('y');
    // A pattern with no year is returned whole.
    if (start == std::string_view::npos)
        return pattern;
    std::size_t end = start;
    while (end < text.size() && text[end] == 'y')
        ++end;
    // The separator beside the year goes with it; where the year ends the date, a separator that
    // is a dot stays behind the month ("dd.MM."), as those languages write a day and month.
    std::string out;
    if (end < text.size()) {
        std::size_t next = end;
        while (next < text.size() && !std::isalpha(static_cast<unsigned char>(text[next])))
            ++next;
        out = std::string(text.substr(0, start)) + std::string(text.substr(next));
    } else {
        std::size_t before = start;
        while (before > 0 && !std::isalpha(static_cast<unsigned char>(text[before - 1])))
            --before;
        const std::string_view separator = text.substr(before, start - before);
        out = std::string(text.substr(0, before));
        if (separator.find('.') != std::string_view::npos)
            out += '.';
    }
    return out;
}

} // namespace platform

LCID GetSystemDefaultLCID()
{
    return GetUserDefaultLCID();
}

LCID GetThreadLocale()
{
    // Threads that never called SetThreadLocale follow the environment.
    return t_locale ? *t_locale : GetUserDefaultLCID();
}

BOOL SetThreadLocale(LCID locale)
{
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT)
        locale = GetUserDefaultLCID();
    // A locale with a sort identifier in its upper 16 bits is rejected even when its language is
    // known; LOCALE_NEUTRAL is not mapped here and must be in the table itself to pass.
    if (!platform::FindLocale(locale) || (locale >> 16) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_locale = locale;
    // The invariant locale changes the thread's locale but leaves the UI language as it was.
    if (locale != LOCALE_INVARIANT)
        SetThreadUILanguage(LANGIDFROMLCID(locale));
    return TRUE;
}

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int size)
{
    const LocaleData* data = Resolve(locale);
    if (!data)
        return 0;
    // An explicit format together with DATE_SHORTDATE is a flag error, as they both choose the
    // picture.
    if ((flags & ~(DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) || (format && (flags & DATE_SHORTDATE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    SYSTEMTIME t{};
    if (!TimeToFormat(date, ValidDate, t))
        return 0;
    // Computed before the loop, as any "ddd" or "dddd" run needs it.
    const int dayOfWeek = platform::DayOfWeek(platform::DaysFromCivil(t.wYear, t.wMonth, t.wDay));
    std::string text;
    for (const Element& e : ParsePicture(format ? std::string_view(format) : data->shortDate, "dMyg")) {
        switch (e.letter) {
        case 0:
            text += e.text;
            break;
        case 'd':
            if (e.count <= 2)
                text += Number(t.wDay, e.count);
            else
                text += platform::DayName(*data, dayOfWeek, e.count == 3);
            break;
        case 'M':
            if (e.count <= 2)
                text += Number(t.wMonth, e.count);
            else
                text += platform::MonthName(*data, t.wMonth - 1, e.count == 3);
            break;
        case 'y':
            // One 'y' gives the year within its century without padding (2005 gives "5"), two pad
            // it to "05", three or more give the full year.
            if (e.count == 1)
                text += std::to_string(t.wYear % 100);
            else if (e.count == 2)
                text += Number(t.wYear % 100, 2);
            else
                text += std::to_string(t.wYear);
            break;
        case 'g':
            break; // no era for the Gregorian calendar
        }
    }
    return Deliver(text, buffer, size);
}

int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int size)
{
    const LocaleData* data = Resolve(locale);
    if (!data)
        return 0;
    constexpr DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                            LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    if (flags & ~known) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    SYSTEMTIME t{};
    if (!TimeToFormat(time, ValidTime, t))
        return 0;
    auto elements = ParsePicture(format ? std::string_view(format) : data->timeFormat, "hHmst");
    auto drop = [&](char letter) {
        for (std::size_t i = 0; i < elements.size();) {
            if (elements[i].letter == letter)
                DropWithSeparator(elements, i);
            else
                ++i;
        }
    };
    // TIME_NOMINUTESORSECONDS drops the seconds as well as the minutes, so it need not be combined
    // with TIME_NOSECONDS.
    if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))
        drop('s');
    if (flags & TIME_NOMINUTESORSECONDS)
        drop('m');
    if (flags & TIME_NOTIMEMARKER)
        drop('t');
    std::string text;
    for (const Element& e : elements) {
        // Any hour in 24-hour form when forced; otherwise only 'H' runs, while 'h' runs use
        // 12-hour time.
        const bool h24 = (flags & TIME_FORCE24HOURFORMAT) || e.letter == 'H';
        switch (e.letter) {
        case 0:
            text += e.text;
            break;
        case 'h':
        case 'H': {
            // In 12-hour time hours 0 and 12 both show as 12, and 13 shows as 1.
            const int hour = h24 ? t.wHour : (t.wHour % 12 == 0 ? 12 : t.wHour % 12);
            text += Number(hour, e.count >= 2 ? 2 : 1);
            break;
        }
        case 'm':
            text += Number(t.wMinute, e.count >= 2 ? 2 : 1);
            break;
        case 's':
            text += Number(t.wSecond, e.count >= 2 ? 2 : 1);
            break;
        case 't':
            // Forced 24-hour time writes no marker even when the picture has one.
            if (!(flags & TIME_FORCE24HOURFORMAT)) {
                const std::string_view marker = platform::TimeMarker(*data, t.wHour >= 12);
                // A single 't' gives only the marker's first character; an empty marker stays
                // empty.
                text += e.count == 1 ? marker.substr(0, marker.empty() ? 0 : 1) : marker;
            }
            break;
        }
    }
    // A marker left out at the end leaves no trailing space.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return Deliver(text, buffer, size);
}

int CompareStringA(LCID locale, DWORD flags, LPCSTR string1, int count1, LPCSTR string2, int count2)
{
    // Negative lengths other than -1 are rejected, as are null strings; a length of 0 compares as
    // an empty string.
    if (!string1 || !string2 || count1 < -1 || count2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto decode = [](LPCSTR s, int count) {
        const std::string_view text(s, count < 0 ? std::strlen(s) : static_cast<std::size_t>(count));
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < text.size();) {
            char32_t cp = 0;
            // A byte that does not start a valid UTF-8 sequence becomes U+FFFD and decoding
            // resumes at the next byte.
            const std::size_t n = platform::DecodeUtf8(text, i, cp);
            out.push_back(n ? cp : 0xFFFD);
            i += n ? n : 1;
        }
        return out;
    };
    return CompareCodePoints(locale, flags, decode(string1, count1), decode(string2, count2));
}

int CompareStringW(LCID locale, DWORD flags, LPCWSTR string1, int count1, LPCWSTR string2, int count2)
{
    if (!string1 || !string2 || count1 < -1 || count2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto decode = [](LPCWSTR s, int count) {
        const std::size_t n = count < 0 ? platform::WideLength(s) : static_cast<std::size_t>(count);
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = s[i];
            // A high surrogate followed by a low one forms one code point: 0xD83D and 0xDE00 give
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
                ++i;
            } else {
                // Unpaired surrogates become U+FFFD.
                out.push_back(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
            }
        }
        return out;
    };
    return CompareCodePoints(locale, flags, decode(string1, count1), decode(string2, count2));
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size)
{
    const LocaleData* info = Resolve(locale);
    if (!info)
        return 0;
    const bool noOverride = (type & LOCALE_NOUSEROVERRIDE) != 0;
    // Both modifier bits are cleared so the switch matches the bare value; only LOCALE_SDECIMAL
    // makes use of LOCALE_NOUSEROVERRIDE.
    type &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
    std::string text;
    switch (type) {
    case LOCALE_ILANGUAGE: {
        char hex[8];
        // Four lowercase hex digits of the language part, so 3079 gives "0c07".
        std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(info->lcid & 0xFFFF));
        text = hex;
        break;
    }
    case LOCALE_SDECIMAL:
        text = info->decimal;
        // The user's setting applies only to the user's locale from the environment, and an empty
        // stored value keeps the table's separator.
        if (!noOverride && info->lcid == GetUserDefaultLCID()) {
            std::string user;
            if (platform::ReadSettingString(platform::SettingsHive::CurrentUser, "Control Panel\\International",
                                            "sDecimal", "", user) == ERROR_SUCCESS &&
                !user.empty())
                text = user;
        }
        break;
    case LOCALE_STHOUSAND:
        text = info->thousand;
        break;
    case LOCALE_SSHORTDATE:
        text = info->shortDate;
        break;
    case LOCALE_STIMEFORMAT:
        text = info->timeFormat;
        break;
    case LOCALE_SISO639LANGNAME:
        // Table entries with no language or territory give "iv" and "IV".
        text = info->language.empty() ? "iv" : info->language;
        break;
    case LOCALE_SISO3166CTRYNAME:
        text = info->territory.empty() ? "IV" : info->territory;
        break;
    // Types not listed here fail as flag errors rather than parameter errors.
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return Deliver(text, data, size);
}
