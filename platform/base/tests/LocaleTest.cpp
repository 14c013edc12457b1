/*
 * Checks the platform's Win32 locale functions: dates and times formatted by locale, flag and
 * picture, the user locale derived from LANG, LC_TIME and LC_ALL and from the thread's UI
 * language, a day-and-month picture per locale, dictionary-order string comparison, and locale
 * values read without a registry. The Date and Time helpers turn a failure into its error code in
 * angle brackets, so one expectation checks both the text and the error. Tests that read the
 * environment use the LocaleEnvironment fixture, which starts each test from LANG=en_US.UTF-8 and
 * puts back every variable it touched.
 */
#include "base/LastError.h"
#include "base/Locale.h"
#include "base/UiLanguage.h"
#include "base/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond, so this
// is 1 May 2007, 14:05:09. The day of week is left 0; the formatter works the weekday out from the
// date, as the long German and French pictures show.
const SYSTEMTIME kMayDay{2007, 5, 0, 1, 14, 5, 9, 0};
// 24 December 2007, 09:03:07: a morning time, so 12-hour locales show AM.
const SYSTEMTIME kMorning{2007, 12, 0, 24, 9, 3, 7, 0};

// Formats t with GetDateFormatA into an 80-byte buffer. On failure it returns the last error as
// text in angle brackets, e.g. "<87>" for ERROR_INVALID_PARAMETER, so a test compares one string
// either way.
std::string Date(LCID locale, const SYSTEMTIME& t, const char* format = nullptr, DWORD flags = 0)
{
    char text[80];
    const int n = GetDateFormatA(locale, flags, &t, format, text, sizeof text);
    return n ? std::string(text) : "<" + std::to_string(GetLastError()) + ">";
}

// Works like Date but uses GetTimeFormatA, and here the flags come before the picture, so a call
// with a picture must pass flags explicitly (0 for none).
std::string Time(LCID locale, const SYSTEMTIME& t, DWORD flags = 0, const char* format = nullptr)
{
    char text[80];
    const int n = GetTimeFormatA(locale, flags, &t, format, text, sizeof text);
    return n ? std::string(text) : "<" + std::to_string(GetLastError()) + ">";
}

// Compares two NUL-terminated strings (length -1) in the user's default locale. It returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 on error.
int Compare(const char* a, const char* b, DWORD flags = 0)
{
    return CompareStringA(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
}

class LocaleEnvironment : public ::testing::Test {
protected:
    // Records a variable's old value only the first time a test sets it, so TearDown restores the
    // value from before the test even after several Set calls. nullopt remembers that the variable
    // was unset. A null value unsets the variable.
    void Set(const char* name, const char* value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Clears the two variables that outrank LANG, so each test starts from the English user locale
    // 1033 whatever the shell exported.
    void SetUp() override
    {
        Set("LC_ALL", nullptr);
        Set("LC_TIME", nullptr);
        Set("LANG", "en_US.UTF-8");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace

TEST(LocaleDates, ShortDatesAndTimesInFiveLanguages)
{
    // The same 1 May comes out day-first with dots, month-first with slashes, or day-first with
    // slashes, depending on the locale.
    EXPECT_EQ(Date(1031, kMayDay), "01.05.2007");
    EXPECT_EQ(Date(1033, kMayDay), "5/1/2007");
    EXPECT_EQ(Date(1036, kMayDay), "01/05/2007");
    EXPECT_EQ(Date(1040, kMayDay), "01/05/2007");
    EXPECT_EQ(Date(3082, kMayDay), "01/05/2007");
    EXPECT_EQ(Date(2057, kMorning), "24/12/2007");

    // TIME_NOSECONDS drops only the seconds. The 24-hour locales then show 14:05 and the 12-hour
    // locale shows 2:05 PM.
    EXPECT_EQ(Time(1031, kMayDay, TIME_NOSECONDS), "14:05");
    EXPECT_EQ(Time(1033, kMayDay, TIME_NOSECONDS), "2:05 PM");
    EXPECT_EQ(Time(1036, kMayDay, TIME_NOSECONDS), "14:05");
    EXPECT_EQ(Time(1040, kMayDay, TIME_NOSECONDS), "14:05");
    EXPECT_EQ(Time(3082, kMorning, TIME_NOSECONDS), "9:03");
    EXPECT_EQ(Time(1033, kMorning, TIME_NOSECONDS), "9:03 AM");
    EXPECT_EQ(Time(1031, kMayDay), "14:05:09");
    EXPECT_EQ(Time(1033, kMayDay), "2:05:09 PM");
    // TIME_NOMINUTESORSECONDS keeps the hour and the marker. TIME_NOTIMEMARKER keeps the 12-hour
    // clock but drops PM. TIME_FORCE24HOURFORMAT gives 14:05 even in the 12-hour locale.
    EXPECT_EQ(Time(1033, kMayDay, TIME_NOMINUTESORSECONDS), "2 PM");
    EXPECT_EQ(Time(1033, kMayDay, TIME_NOTIMEMARKER), "2:05:09");
    EXPECT_EQ(Time(1033, kMayDay, TIME_FORCE24HOURFORMAT | TIME_NOSECONDS), "14:05");
    // Hour 0 in a 12-hour locale is shown as 12 with AM, not as 0.
    EXPECT_EQ(Time(1033, {2007, 1, 0, 1, 0, 30, 0, 0}, TIME_NOSECONDS), "12:30 AM");
}

TEST(LocaleDates, PicturesSizesAndFaults)
{
    EXPECT_EQ(Date(1031, kMayDay, "dddd, d. MMMM yyyy"), "Dienstag, 1. Mai 2007");
    // 24 December 2007 is a Monday, so "lun." comes from the date and not from the zero
    // day-of-week field. The accented month abbreviation comes back as UTF-8.
    EXPECT_EQ(Date(1036, kMorning, "ddd d MMM yy"), "lun. 24 d\xC3\xA9" "c. 07");
    // Quoted text is copied as it stands, and two apostrophes give one, so ''yy becomes '07.
    EXPECT_EQ(Date(1033, kMayDay, "'Day' d 'of' M, ''yy"), "Day 1 of 5, '07");
    EXPECT_EQ(Time(1031, kMayDay, 0, "HH 'Uhr' mm"), "14 Uhr 05");

    // A null buffer of size 0 asks for the needed size, which counts the terminator: "01.05.2007"
    // is 10 characters, so the answer is 11.
    const int needed = GetDateFormatA(1031, 0, &kMayDay, nullptr, nullptr, 0);
    EXPECT_EQ(needed, 11);
    char small[5];
    // A 5-byte buffer is too small, so the call returns 0 and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetDateFormatA(1031, 0, &kMayDay, nullptr, small, sizeof small), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // 31 April does not exist and hour 24 is out of range; both fail with 87, and so does the
    // unknown locale 4242.
    SYSTEMTIME bad = kMayDay;
    bad.wDay = 31;
    bad.wMonth = 4;
    EXPECT_EQ(Date(1031, bad), "<87>");
    bad = kMayDay;
    bad.wHour = 24;
    EXPECT_EQ(Time(1031, bad), "<87>");
    EXPECT_EQ(Date(4242, kMayDay), "<87>");
    // 0x100 is no date flag and fails with 1004 (ERROR_INVALID_FLAGS). A picture together with
    // DATE_SHORTDATE fails the same way, because both choose the format.
    EXPECT_EQ(Date(1031, kMayDay, nullptr, 0x100), "<1004>");
    EXPECT_EQ(Date(1031, kMayDay, "d", DATE_SHORTDATE), "<1004>");
    // Today, when no date is given.
    char today[32];
    EXPECT_GT(GetDateFormatA(1031, 0, nullptr, nullptr, today, sizeof today), 0);
}

TEST_F(LocaleEnvironment, UserLocaleFromTheEnvironment)
{
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    Set("LANG", "de_AT.UTF-8");
    // de_AT maps to 3079, and LOCALE_USER_DEFAULT then formats German style.
    EXPECT_EQ(GetUserDefaultLCID(), 3079u);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, kMayDay), "01.05.2007");
    // LC_TIME outranks LANG and LC_ALL outranks both. The codeset (.UTF-8) and the modifier
    // (@euro) are ignored.
    Set("LC_TIME", "fr_CH");
    EXPECT_EQ(GetUserDefaultLCID(), 4108u);
    Set("LC_ALL", "it_IT.UTF-8@euro");
    EXPECT_EQ(GetUserDefaultLCID(), 1040u);
    Set("LC_ALL", "de_XX");
    EXPECT_EQ(GetUserDefaultLCID(), 1031u); // the language's main locale
    // An unknown language and the C locale both fall back to 1033, the same locale the fixture's
    // LANG gives.
    Set("LC_ALL", "tlh_QO");
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    Set("LC_ALL", "C");
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

TEST_F(LocaleEnvironment, TheUsersDatesFollowTheUiLanguage)
{
    // English words with German dates: the dates take the words' language.
    Set("LC_MESSAGES", nullptr);
    Set("LANG", "en_US.UTF-8");
    Set("LC_TIME", "de_DE.UTF-8");
    // GetUserDefaultLCID still reports the LC_TIME locale; only formatting through
    // LOCALE_USER_DEFAULT follows the UI language.
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, kMayDay), "5/1/2007");
    EXPECT_EQ(Time(LOCALE_USER_DEFAULT, kMayDay, TIME_NOSECONDS), "2:05 PM");
    // The thread switched to German: German dates, the user's own locale where it is German.
    SetThreadUILanguage(1031);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, kMayDay), "01.05.2007");
    EXPECT_EQ(Time(LOCALE_USER_DEFAULT, kMayDay, TIME_NOSECONDS), "14:05");
    Set("LC_TIME", "de_AT.UTF-8");
    // With LC_TIME now de_AT, the UI locale keeps the user's own 3079 because its language matches
    // the German UI. With a French UI it becomes the plain 1036.
    EXPECT_EQ(platform::UiLocale(), 3079u);
    SetThreadUILanguage(1036);
    EXPECT_EQ(platform::UiLocale(), 1036u);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, kMayDay), "01/05/2007");
    // 0 is passed here because the fixture restores only environment variables, not the thread's
    // UI language.
    SetThreadUILanguage(0);
    // Explicit locales stay as they are.
    EXPECT_EQ(Date(1033, kMayDay), "5/1/2007");
}

TEST(LocaleDates, DayAndMonthInTheLocalesOrder)
{
    // Each picture keeps the locale's own order and separators for day and month, so formatting
    // kMayDay with it gives "01.05." or "5/1".
    EXPECT_EQ(platform::DayMonthPicture(1031), "dd.MM.");
    EXPECT_EQ(platform::DayMonthPicture(1033), "M/d");
    EXPECT_EQ(platform::DayMonthPicture(1036), "dd/MM");
    EXPECT_EQ(platform::DayMonthPicture(1041), "MM/dd");
    EXPECT_EQ(Date(1031, kMayDay, platform::DayMonthPicture(1031).c_str()), "01.05.");
    EXPECT_EQ(Date(1033, kMayDay, platform::DayMonthPicture(1033).c_str()), "5/1");
}

TEST_F(LocaleEnvironment, CompareStringOrdersLikeADictionary)
{
    // Runs in the fixture, so LOCALE_USER_DEFAULT, which Compare uses, is the English locale from
    // LANG.
    EXPECT_EQ(Compare("IPF.Note", "ipf.note", NORM_IGNORECASE), CSTR_EQUAL);
    EXPECT_EQ(Compare("IPF.Note", "ipf.note"), CSTR_GREATER_THAN); // lower case first
    EXPECT_EQ(Compare("a", "A"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare("A", "b"), CSTR_LESS_THAN); // the letter before the case
    EXPECT_EQ(Compare("apple", "apples"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare("Zebra", "apple", NORM_IGNORECASE), CSTR_GREATER_THAN);
    EXPECT_EQ(Compare("e", "\xC3\xA9"), CSTR_LESS_THAN);           // é after e
    EXPECT_EQ(Compare("\xC3\xA9", "f"), CSTR_LESS_THAN);           // and before f
    EXPECT_EQ(Compare("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", NORM_IGNORECASE), CSTR_EQUAL);
    EXPECT_EQ(Compare("caf\xC3\xA9", "CAFE", NORM_IGNORECASE | NORM_IGNORENONSPACE), CSTR_EQUAL);
    EXPECT_EQ(Compare("Stra\xC3\x9F" "e", "strasse", NORM_IGNORECASE), CSTR_GREATER_THAN); // ß as ss, accented
    EXPECT_EQ(Compare("Stra\xC3\x9F" "e", "strasse", NORM_IGNORECASE | NORM_IGNORENONSPACE), CSTR_EQUAL);
    // The letters differ first here (e before t), and that decides before any accent weight of ß
    // does.
    EXPECT_EQ(Compare("Stra\xC3\x9F" "e", "strasst"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare("a-b", "ab", NORM_IGNORESYMBOLS), CSTR_EQUAL);
    // Punctuation sorts before digits, and digits before letters.
    EXPECT_EQ(Compare("1", "a"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare("-", "1"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare("\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\x90", NORM_IGNORECASE), CSTR_EQUAL); // Cyrillic
    // Explicit lengths of 8 compare only "IPF.Note" and "ipf.note", so the different tails after
    // them do not count.
    EXPECT_EQ(CompareStringA(1031, NORM_IGNORECASE, "IPF.Note.x", 8, "ipf.notes", 8), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(1031, NORM_IGNORECASE, u"IPF.\u00C4", -1, u"ipf.\u00E4", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(1031, 0, u"a", 1, u"b", 1), CSTR_LESS_THAN);

    // An unknown flag bit and a null string both return 0 and set their own error. The unknown
    // locale 4242 also fails, but its error code is not checked.
    EXPECT_EQ(CompareStringA(1031, 0x40000000, "a", -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(CompareStringA(1031, 0, nullptr, -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CompareStringA(4242, 0, "a", -1, "a", -1), 0);
}

TEST_F(LocaleEnvironment, LocaleValuesWithoutARegistry)
{
    char text[16];
    // Counts include the terminating NUL, so a single comma returns 2.
    ASSERT_EQ(GetLocaleInfoA(1031, LOCALE_SDECIMAL, text, sizeof text), 2);
    EXPECT_STREQ(text, ",");
    // The user default comes from the fixture's LANG=en_US.UTF-8, so the decimal separator is a
    // point.
    ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text), 2);
    EXPECT_STREQ(text, ".");
    // A null buffer asks for the size of the short-date picture: 11 is ten characters plus the
    // NUL.
    EXPECT_EQ(GetLocaleInfoA(1036, LOCALE_SSHORTDATE, nullptr, 0), 11);
    // LOCALE_ILANGUAGE gives four hexadecimal digits: 1031 is 0x407, so "0407".
    GetLocaleInfoA(1031, LOCALE_ILANGUAGE, text, sizeof text);
    EXPECT_STREQ(text, "0407");
    GetLocaleInfoA(3079, LOCALE_SISO3166CTRYNAME, text, sizeof text);
    EXPECT_STREQ(text, "AT");
    EXPECT_EQ(GetLocaleInfoA(1031, 0x9999, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // A 1-byte buffer cannot hold "," together with its NUL.
    EXPECT_EQ(GetLocaleInfoA(1031, LOCALE_SDECIMAL, text, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
