/*
 * Reads the recurrence property's little-endian bytes into the pattern's fields. Before each read
 * at an offset that depends on counts taken from the value, it checks that the value is long
 * enough for everything those counts announce. Word and Dword build values byte by byte, so the
 * reads depend on neither alignment nor host byte order. Read stops with E_INVALIDARG at the first
 * failing check and traces that check's text with the current item. Fields assigned before that
 * check keep their new values.
 */
#include "RecurrencePattern.h"

#include "ReminderItemTrace.h"
#include "TraceScope.h"

namespace {

WORD Word(const BYTE* p)
{
    // The low byte comes first: bytes 0x0A 0x20 give 0x200A.
    return static_cast<WORD>(p[0] | p[1] << 8);
}

ULONG Dword(const BYTE* p)
{
    // Four bytes, least significant first, each widened to ULONG before shifting so the top byte
    // is not shifted into a sign bit.
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}

bool ValidMask(ULONG mask)
{
    // At least one day and nothing above bit 6: 0x3E (Monday to Friday) passes, while 0 and 0x80
    // fail.
    return mask != 0 && (mask & ~0x7Fu) == 0;
}

} // namespace

HRESULT CRecurrencePattern::Read(const BYTE* data, ULONG size)
{
    HRESULT hr = E_INVALIDARG;
    TRACE_FUNC("CRecurrencePattern::Read", &hr);
    // Every offset and size below is 64-bit: counts read from the value cannot wrap them.
    ULONGLONG specific = 0; // S, the size of the pattern-specific part
    ULONGLONG deleted = 0;  // n
    ULONGLONG modified = 0; // m
    ULONGLONG tail = 0;     // offset of the start date
    WORD calendarType = 0;
#define PATTERN_CHECK(condition)                                                                                       \
    if (!(condition)) {                                                                                                \
        TracePrint(__FILE__, __LINE__, TL_ERROR, "%s failed for the pattern of %s. hr=0x%08lx\n", #condition,          \
                   CurrentReminderItem().c_str(), hr);                                                         \
        return hr;                                                                                                     \
    }

    PATTERN_CHECK(data != nullptr && size >= 22);
    // Only the low byte of the frequency word is kept, so 0x200A is taken as kDaily.
    frequency = static_cast<BYTE>(Word(data + 4) & 0xFF);
    patternType = Word(data + 6);
    calendarType = Word(data + 8);
    PATTERN_CHECK(patternType <= kMonthNth);
    PATTERN_CHECK(calendarType == 0);
    // Each frequency accepts only its own pattern types; for example, weekly with kMonthDay is
    // rejected.
    PATTERN_CHECK((frequency == kDaily && (patternType == kDay || patternType == kWeek)) ||
                  (frequency == kWeekly && patternType == kWeek) ||
                  ((frequency == kMonthly || frequency == kYearly) &&
                   (patternType == kMonthDay || patternType == kMonthNth)));
    // The pattern-specific part is empty for kDay, four bytes (mask or day of month) for kWeek and
    // kMonthDay, and eight (mask and nth) for kMonthNth.
    specific = patternType == kDay ? 0 : patternType == kMonthNth ? 8 : 4;
    // 38 + S covers the fixed header, the specific part and the deleted count at 34 + S.
    PATTERN_CHECK(size >= 38 + specific);
    deleted = Dword(data + 34 + specific);
    // For kMonthNth (S = 8) with 2 deleted dates, the value must hold 58 bytes before the modified
    // count is read at 54.
    PATTERN_CHECK(size >= 42 + specific + 4 * deleted);
    modified = Dword(data + 38 + specific + 4 * deleted);
    // 66 = 42 + 24: after both date lists come the start and end dates and, further on, the two
    // offsets read at tail + 16 and tail + 20.
    PATTERN_CHECK(size >= 66 + specific + 4 * (deleted + modified));

    firstDateTime = Dword(data + 10);
    period = Dword(data + 14);
    // A zero period is rejected, so every accepted pattern has a step of at least one unit.
    PATTERN_CHECK(period >= 1);
    // Fields that the pattern type does not use are reset to zero instead of keeping values from
    // an earlier Read.
    dayMask = dayOfMonth = nth = 0;
    if (patternType == kWeek || patternType == kMonthNth) {
        dayMask = Dword(data + 22);
        PATTERN_CHECK(ValidMask(dayMask));
    }
    if (patternType == kMonthDay) {
        dayOfMonth = Dword(data + 22);
        PATTERN_CHECK(dayOfMonth >= 1 && dayOfMonth <= 31);
    }
    if (patternType == kMonthNth) {
        nth = Dword(data + 26);
        PATTERN_CHECK(nth >= 1 && nth <= 5);
    }
    // The first day of the week follows the specific part, so its offset moves with S.
    firstDayOfWeek = Dword(data + 30 + specific);
    PATTERN_CHECK(firstDayOfWeek <= 6);
    // The start date follows the lists of deleted and modified dates: with S = 4, n = 1 and m = 0,
    // tail is 50.
    tail = 42 + specific + 4 * (deleted + modified);
    startDate = Dword(data + tail);
    endDate = Dword(data + tail + 4);
    startOffset = Dword(data + tail + 16);
    endOffset = Dword(data + tail + 20);
    // The start lies within its day; the end within the few weeks an occurrence may last.
    PATTERN_CHECK(startOffset < kMinutesPerDay);
    // For example, startOffset 600 with endOffset 660 is a one-hour occurrence beginning at 10:00.
    PATTERN_CHECK(endOffset >= startOffset && endOffset - startOffset <= kLongestOccurrence);
    PATTERN_CHECK(startDate <= endDate);
    PATTERN_CHECK(endDate <= kLatestDate);
#undef PATTERN_CHECK
    hr = S_OK;
    return hr;
}
