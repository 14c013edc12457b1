// Recurrence expansion against hand-computed dates: the rules, the series' bounds, reminders
// around the changes of offset, and the date helpers.
#include "PatternBuilder.h"
#include "Recurrence.h"
#include "TimeFixture.h"

#include "base/TimeZone.h"
#include "mapi/MapiTags.h"

#include <vector>

namespace {

// The recurrence property holding a pattern.
class Pattern {
public:
    // The object owns a copy of the builder's bytes and m_value points into that copy, so the
    // pointer is valid only while this object lives; the tests keep each Pattern in a local
    // variable.
    explicit Pattern(const PatternBuilder& b) : m_bytes(b.Bytes())
    {
        m_value.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
        m_value.Value.bin = {static_cast<ULONG>(m_bytes.size()), m_bytes.data()};
    }
    const SPropValue* get() const { return &m_value; }

private:
    std::vector<BYTE> m_bytes;
    // Holds the binary property whose bin field points at m_bytes.
    SPropValue m_value{};
};

// Wraps a time in the PT_SYSTIME value the due-time functions require; a value of another type is
// refused with E_INVALIDARG.
SPropValue Time(const FILETIME& ft)
{
    SPropValue v{};
    v.ulPropTag = PROP_TAG(PT_SYSTIME, 0x8560);
    v.Value.ft = ft;
    return v;
}

// A sentinel that no real result takes: outputs still equal to it mean the call wrote nothing.
constexpr FILETIME kUntouched{0xDEADBEEF, 0x01234567};

// The helpers rebuild the pattern for each call, so no call can see state left by an earlier one.
class Recurrence : public TimeTest {
protected:
    // The next occurrence's start after a UTC time, as local time text ("none" without one).
    std::string NextStart(const PatternBuilder& b, const FILETIME& afterUtc)
    {
        Pattern p(b);
        FILETIME start = kUntouched, end = kUntouched;
        EXPECT_EQ(GetNextOccurence(p.get(), &afterUtc, &start, &end), S_OK);
        // "No occurrence" is an S_OK call that leaves both outputs untouched; start and end must
        // agree on this.
        if (Ticks(start) == Ticks(kUntouched)) {
            EXPECT_EQ(Ticks(end), Ticks(kUntouched));
            return "none";
        }
        // The occurrence lasts endOffset - startOffset minutes at 600000000 ticks of 100 ns each;
        // for 30 minutes that is 18000000000 ticks.
        EXPECT_EQ(Ticks(end) - Ticks(start), (b.endOffset - b.startOffset) * 600000000ULL);
        // The start comes back as local clock time: in Berlin in June, 06:59 UTC is 08:59 local,
        // and the start found shows as "09:00".
        return Show(start);
    }

    // The starts of the next n occurrences from a UTC time in a zone without offsets.
    std::vector<std::string> Starts(const PatternBuilder& b, FILETIME after, int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            Pattern p(b);
            FILETIME start = kUntouched, end = kUntouched;
            EXPECT_EQ(GetNextOccurence(p.get(), &after, &start, &end), S_OK);
            // A missing occurrence ends the list early, so the vector may hold fewer than n
            // entries.
            if (Ticks(start) == Ticks(kUntouched))
                break;
            out.push_back(Show(start));
            // One minute past the start is needed, because a reference equal to a start still
            // finds that same occurrence. Adding the local start to a UTC reference is only
            // correct where local time equals UTC.
            after = platform::UInt64ToFileTime(Ticks(start) + 600000000ULL);
        }
        return out;
    }

    // GetNextReminderDueAt at the clock's time with an old due time of 0.
    std::string NextReminder(const PatternBuilder& b, LONG minutes, const FILETIME& oldDue = FILETIME{})
    {
        Pattern p(b);
        SPropValue old = Time(oldDue);
        SPropValue result{};
        result.ulPropTag = PROP_TAG(PT_ERROR, 0x8560);
        EXPECT_EQ(GetNextReminderDueAt(p.get(), minutes, &old, &result), S_OK);
        if (Ticks(result.Value.ft) != 0) {
            EXPECT_EQ(PROP_TYPE(result.ulPropTag), PT_SYSTIME);
        }
        return Show(result.Value.ft);
    }

    // GetReminderDueAt at the clock's time with an old due time just before now: "due / next".
    std::string DueAndNext(const PatternBuilder& b, LONG minutes)
    {
        Pattern p(b);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // One tick before now is not in the future, so the pattern is read; a future old due time
        // would just be copied. "due" is the latest reminder up to now, or the first one if none
        // has come yet, and "next" is the one after now.
        SPropValue old = Time(platform::UInt64ToFileTime(Ticks(now) - 1));
        SPropValue due{}, next{};
        EXPECT_EQ(GetReminderDueAt(p.get(), minutes, &old, &due, &next), S_OK);
        return Show(due.Value.ft) + " / " + Show(next.Value.ft);
    }
};

} // namespace

TEST_F(Recurrence, DailyEveryTwoDaysAroundTheStartOfTodaysOccurrence)
{
    Zone("Europe/Berlin");
    Now(2024, 6, 9, 6, 0);
    const auto b = PatternBuilder::Daily(2, Minutes(2024, 6, 1), 9 * 60);
    // 06:59 UTC is 08:59 CEST; with a period of 2 from 1 June the days are 1, 3, ..., 9, 11, so
    // once 09:00 on the 9th has passed, the next occurrence is on the 11th.
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 9, 6, 59)), "2024-06-09 09:00:00"); // 08:59 local
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 9, 7, 0)), "2024-06-09 09:00:00");
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 9, 7, 1)), "2024-06-11 09:00:00"); // 09:01: the day after tomorrow
    // A reference before the series starts yields its first occurrence.
    EXPECT_EQ(NextStart(b, Ft(2024, 5, 1)), "2024-06-01 09:00:00");
}

TEST_F(Recurrence, WeeklyMondayWednesdayFridayEveryTwoWeeks)
{
    Zone("UTC0");
    Now(2024, 6, 1);
    // Bit 0 of the mask is Sunday, so 0x2A sets Monday, Wednesday and Friday. With a period of 2
    // the weeks used are those of 3 June, 17 June and 1 July.
    const auto b = PatternBuilder::Weekly(2, 0x2A, 1, Minutes(2024, 6, 3), 9 * 60);
    EXPECT_EQ(Starts(b, Ft(2024, 6, 1), 7),
              (std::vector<std::string>{"2024-06-03 09:00:00", "2024-06-05 09:00:00", "2024-06-07 09:00:00",
                                        "2024-06-17 09:00:00", "2024-06-19 09:00:00", "2024-06-21 09:00:00",
                                        "2024-07-01 09:00:00"}));
    // 8 June is a Saturday; the week of 10 June is skipped, so the next occurrence is Monday the
    // 17th.
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 8)), "2024-06-17 09:00:00");
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 18, 12)), "2024-06-19 09:00:00");
    // Weeks that begin on Sunday pair a Sunday with the days after it, not before.
    const auto sunday = PatternBuilder::Weekly(2, 0x03, 0, Minutes(2024, 6, 2), 9 * 60); // Sunday and Monday
    EXPECT_EQ(Starts(sunday, Ft(2024, 6, 1), 4),
              (std::vector<std::string>{"2024-06-02 09:00:00", "2024-06-03 09:00:00", "2024-06-16 09:00:00",
                                        "2024-06-17 09:00:00"}));
    const auto monday = PatternBuilder::Weekly(2, 0x03, 1, Minutes(2024, 6, 3), 9 * 60);
    // With Monday as the first day of the week, Sunday 9 June belongs to the week of Monday 3
    // June, so both occur before the skipped week.
    EXPECT_EQ(Starts(monday, Ft(2024, 6, 1), 4),
              (std::vector<std::string>{"2024-06-03 09:00:00", "2024-06-09 09:00:00", "2024-06-17 09:00:00",
                                        "2024-06-23 09:00:00"}));
}

TEST_F(Recurrence, EveryWeekdayIsADailyPatternOfWeekType)
{
    Zone("UTC0");
    // Mask 0x3E is Monday to Friday; the weekly builder, given this frequency, behaves as "every
    // weekday".
    auto b = PatternBuilder::Weekly(1, 0x3E, 0, Minutes(2024, 6, 6), 8 * 60);
    b.frequency = 0x200A;
    // 09:00 on Thursday 6 June is past the 08:00 start, so the list begins on Friday and skips the
    // weekend.
    EXPECT_EQ(Starts(b, Ft(2024, 6, 6, 9), 3),
              (std::vector<std::string>{"2024-06-07 08:00:00", "2024-06-10 08:00:00", "2024-06-11 08:00:00"}));
}

TEST_F(Recurrence, MonthlyOnDay31TakesTheLastDayOfShorterMonths)
{
    Zone("UTC0");
    const auto b = PatternBuilder::MonthlyDay(1, 31, Minutes(2024, 1, 31), 10 * 60);
    EXPECT_EQ(Starts(b, Ft(2024, 1, 1), 5),
              (std::vector<std::string>{"2024-01-31 10:00:00", "2024-02-29 10:00:00", "2024-03-31 10:00:00",
                                        "2024-04-30 10:00:00", "2024-05-31 10:00:00"}));
    EXPECT_EQ(NextStart(b, Ft(2025, 2, 1)), "2025-02-28 10:00:00");
    // 2100 is divisible by 100 but not by 400, so February has 28 days; 2400 is divisible by 400
    // and is a leap year.
    EXPECT_EQ(NextStart(b, Ft(2100, 2, 1)), "2100-02-28 10:00:00"); // no leap year
    EXPECT_EQ(NextStart(b, Ft(2000 + 400, 2, 1)), "2400-02-29 10:00:00");
}

TEST_F(Recurrence, LastFridayAndSecondTuesday)
{
    Zone("UTC0");
    // Mask 0x20 is Friday and N 5 is the last one: the last Friday of January 2024 is the 26th.
    const auto lastFriday = PatternBuilder::MonthlyNth(1, 0x20, 5, Minutes(2024, 1, 1), 15 * 60);
    EXPECT_EQ(Starts(lastFriday, Ft(2024, 1, 1), 5),
              (std::vector<std::string>{"2024-01-26 15:00:00", "2024-02-23 15:00:00", "2024-03-29 15:00:00",
                                        "2024-04-26 15:00:00", "2024-05-31 15:00:00"}));
    const auto secondTuesday = PatternBuilder::MonthlyNth(1, 0x04, 2, Minutes(2024, 1, 1), 15 * 60);
    EXPECT_EQ(Starts(secondTuesday, Ft(2024, 1, 1), 3),
              (std::vector<std::string>{"2024-01-09 15:00:00", "2024-02-13 15:00:00", "2024-03-12 15:00:00"}));
    // Every third month, the first weekday (Monday to Friday) of the month.
    const auto firstWeekday = PatternBuilder::MonthlyNth(3, 0x3E, 1, Minutes(2024, 6, 1), 15 * 60);
    EXPECT_EQ(Starts(firstWeekday, Ft(2024, 1, 1), 3),
              (std::vector<std::string>{"2024-06-03 15:00:00", "2024-09-02 15:00:00", "2024-12-02 15:00:00"}));
}

TEST_F(Recurrence, Yearly)
{
    Zone("UTC0");
    const auto b = PatternBuilder::MonthlyDay(12, 15, Minutes(2024, 3, 15), 12 * 60);
    EXPECT_EQ(Starts(b, Ft(2024, 1, 1), 3),
              (std::vector<std::string>{"2024-03-15 12:00:00", "2025-03-15 12:00:00", "2026-03-15 12:00:00"}));
    // A yearly series on 29 February falls on the 28th in common years and returns to the 29th in
    // 2028.
    const auto leapDay = PatternBuilder::MonthlyDay(12, 29, Minutes(2024, 2, 29), 12 * 60);
    EXPECT_EQ(Starts(leapDay, Ft(2024, 3, 1), 4),
              (std::vector<std::string>{"2025-02-28 12:00:00", "2026-02-28 12:00:00", "2027-02-28 12:00:00",
                                        "2028-02-29 12:00:00"}));
}

TEST_F(Recurrence, ASeriesStartingNextMonthHasNothingBeforeItsStart)
{
    Zone("Europe/Berlin");
    Now(2024, 6, 10, 8, 0);
    const auto monthly = PatternBuilder::MonthlyDay(1, 5, Minutes(2024, 7, 5), 9 * 60);
    EXPECT_EQ(NextStart(monthly, Ft(2024, 6, 10)), "2024-07-05 09:00:00");
    const auto daily = PatternBuilder::Daily(1, Minutes(2024, 7, 1), 9 * 60);
    EXPECT_EQ(NextStart(daily, Ft(2024, 6, 10)), "2024-07-01 09:00:00");
    // The series starts on a Wednesday, so its first Monday is 8 July.
    const auto weekly = PatternBuilder::Weekly(1, 0x02, 0, Minutes(2024, 7, 3), 9 * 60); // Mondays, from a Wednesday
    EXPECT_EQ(NextStart(weekly, Ft(2024, 6, 10)), "2024-07-08 09:00:00");
    // No reminder of the day before the first occurrence; the first one is the next reminder.
    EXPECT_EQ(DueAndNext(daily, 15), "2024-07-01 06:45:00 / 2024-07-01 06:45:00");
    EXPECT_EQ(NextReminder(monthly, 15), "2024-07-05 06:45:00");
}

TEST_F(Recurrence, AnEndedSeriesHasNoOccurrenceAndNoFurtherReminder)
{
    Zone("Europe/Berlin");
    Now(2024, 6, 10, 8, 0);
    const auto b = PatternBuilder::Daily(1, Minutes(2024, 5, 1), 9 * 60).Until(Minutes(2024, 5, 31));
    EXPECT_EQ(NextStart(b, Ft(2024, 6, 10)), "none");
    // 06:00 UTC on 31 May is 08:00 CEST, so the occurrence on the end date itself is still found:
    // the end is inclusive.
    EXPECT_EQ(NextStart(b, Ft(2024, 5, 31, 6)), "2024-05-31 09:00:00");
    EXPECT_EQ(NextReminder(b, 15), "0");
    // The last reminder there was stays the due one.
    EXPECT_EQ(DueAndNext(b, 15), "2024-05-31 06:45:00 / 0");
}

TEST_F(Recurrence, AnOccurrenceJustAfterMidnightRemindsTheDayBeforeAndNothingEarlier)
{
    Zone("Europe/Berlin");
    // An offset of 30 minutes means 00:30 local on 10 June, which is 22:30 UTC on the 9th; 60
    // minutes earlier gives 21:30 UTC the day before.
    const auto b = PatternBuilder::Daily(1, Minutes(2024, 6, 10), 30);
    Now(2024, 6, 9, 10, 0);
    EXPECT_EQ(DueAndNext(b, 60), "2024-06-09 21:30:00 / 2024-06-09 21:30:00");
    EXPECT_EQ(NextReminder(b, 60), "2024-06-09 21:30:00");
    Now(2024, 6, 9, 21, 45);
    // Once the first reminder has passed, it becomes the due one and the next is a day later.
    EXPECT_EQ(DueAndNext(b, 60), "2024-06-09 21:30:00 / 2024-06-10 21:30:00");
    EXPECT_EQ(NextReminder(b, 60), "2024-06-10 21:30:00");
}

TEST_F(Recurrence, ASkippedLocalTimeMapsForwardAndARepeatedOneKeepsItsFirstInstance)
{
    Zone("Europe/Berlin");
    // 02:15 does not exist on 28.3.2027: 03:15 CEST (01:15 UTC), not 01:15 CET.
    const auto night = PatternBuilder::Daily(1, Minutes(2027, 1, 1), 2 * 60 + 15);
    Now(2027, 3, 27, 12, 0);
    // 02:15 is skipped on that day and read as 03:15 CEST, 01:15 UTC; a 15-minute reminder
    // therefore falls at 01:00 UTC.
    EXPECT_EQ(NextReminder(night, 0), "2027-03-28 01:15:00");
    EXPECT_EQ(NextReminder(night, 15), "2027-03-28 01:00:00");
    // 02:15 comes twice on 31.10.2027: the first, 02:15 CEST (00:15 UTC).
    Now(2027, 10, 30, 12, 0);
    // 02:15 CEST is 00:15 UTC, the earlier of the two instants.
    EXPECT_EQ(NextReminder(night, 0), "2027-10-31 00:15:00");

    Zone("America/New_York");
    const auto early = PatternBuilder::Daily(1, Minutes(2027, 1, 1), 2 * 60 + 30);
    Now(2027, 3, 13, 12, 0);
    // 02:30 is skipped in New York on 14 March 2027 and read as 03:30 EDT, which is 07:30 UTC.
    EXPECT_EQ(NextReminder(early, 0), "2027-03-14 07:30:00"); // 03:30 EDT
    // 01:30 comes twice on 7.11.2027: the first, 01:30 EDT.
    const auto late = PatternBuilder::Daily(1, Minutes(2027, 1, 1), 60 + 30);
    Now(2027, 11, 6, 12, 0);
    // 01:30 EDT is 05:30 UTC; the second pass, 01:30 EST, would be 06:30 UTC.
    EXPECT_EQ(NextReminder(late, 0), "2027-11-07 05:30:00");
}

TEST_F(Recurrence, TheNextOccurrenceAndTheRemindersAgreeOnEveryInstantOfTheChanges)
{
    Zone("Europe/Berlin");
    const auto night = PatternBuilder::Daily(1, Minutes(2027, 1, 1), 2 * 60 + 30);
    // 02:30 on 28.3.2027 is skipped: its reminder comes at 03:15 CEST (01:15Z), and the occurrence
    // it reminds of is that day's, read as 03:30, not the next day's.
    Now(2027, 3, 27, 12, 0);
    ASSERT_EQ(NextReminder(night, 15), "2027-03-28 01:15:00");
    EXPECT_EQ(NextStart(night, Ft(2027, 3, 28, 1, 15)), "2027-03-28 03:30:00");
    EXPECT_EQ(NextStart(night, Ft(2027, 3, 28, 1, 30)), "2027-03-28 03:30:00");
    // 01:31 UTC is past that day's 03:30 CEST occurrence at 01:30 UTC, so the next one is on the
    // following day.
    EXPECT_EQ(NextStart(night, Ft(2027, 3, 28, 1, 31)), "2027-03-29 02:30:00");
    // 02:30 on 31.10.2027 is its first pass (00:30Z): a reference in the second pass (02:10 CET,
    // 01:10Z) comes after it, so the next occurrence is the next day's; one in the first pass
    // still finds it.
    EXPECT_EQ(NextStart(night, Ft(2027, 10, 31, 1, 10)), "2027-11-01 02:30:00");
    EXPECT_EQ(NextStart(night, Ft(2027, 10, 31, 0, 10)), "2027-10-31 02:30:00");
    Now(2027, 10, 30, 12, 0);
    // 02:30 CEST minus 15 minutes is 00:15 UTC on both days, because the change comes only after
    // the first pass.
    EXPECT_EQ(DueAndNext(night, 15), "2027-10-30 00:15:00 / 2027-10-31 00:15:00");
    EXPECT_EQ(NextStart(night, Ft(2027, 10, 31, 0, 15)), "2027-10-31 02:30:00");

    // Every reminder over both nights reminds of the occurrence the search finds from it.
    const auto quarterPast = PatternBuilder::Daily(1, Minutes(2027, 1, 1), 2 * 60 + 15);
    // Starting at noon the day before each change, four successive reminders are followed,
    // covering both nights.
    for (const FILETIME& day : {Ft(2027, 3, 26, 12), Ft(2027, 10, 29, 12)}) {
        NowTicks(Ticks(day));
        for (int i = 0; i < 4; ++i) {
            Pattern p(quarterPast);
            FILETIME now{};
            GetSystemTimeAsFileTime(&now);
            SPropValue old = Time(now), next{};
            ASSERT_EQ(GetNextReminderDueAt(p.get(), 15, &old, &next), S_OK);
            FILETIME start{}, end{};
            ASSERT_EQ(GetNextOccurence(p.get(), &next.Value.ft, &start, &end), S_OK);
            // The start the search gives, read on the local clock, is the reminder's instant plus
            // fifteen minutes on that clock.
            SYSTEMTIME utc{}, local{};
            // The reminder is 15 minutes before the occurrence in UTC, so adding them back and
            // converting to local time must give the start the search returns, which is also
            // local. Over the skipped night, 01:00 UTC plus 15 minutes is 01:15 UTC, 03:15 CEST.
            const FILETIME due = platform::UInt64ToFileTime(Ticks(next.Value.ft) + 15 * 600000000ULL);
            ASSERT_TRUE(FileTimeToSystemTime(&due, &utc));
            // A null zone argument converts with the current time zone, the one the fixture set.
            ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
            EXPECT_EQ(Show(start), Show(local)) << "reminder " << Show(next.Value.ft);
            // Moving the clock one minute past each reminder makes the next call find the
            // following one.
            NowTicks(Ticks(next.Value.ft) + 600000000ULL);
        }
    }
}

TEST_F(Recurrence, RemindersBeforeNineMoveByAnHourInUtcAcrossTheChanges)
{
    Zone("Europe/Berlin");
    const auto berlin = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 9 * 60);
    Now(2024, 3, 30, 6, 0);
    // In CET, 09:00 is 08:00 UTC and its reminder is 07:45 UTC; once the clock passes it, the next
    // day is already in CEST, 06:45 UTC.
    EXPECT_EQ(NextReminder(berlin, 15), "2024-03-30 07:45:00");
    Now(2024, 3, 30, 8, 0);
    EXPECT_EQ(NextReminder(berlin, 15), "2024-03-31 06:45:00");
    Now(2024, 10, 26, 6, 0);
    EXPECT_EQ(NextReminder(berlin, 15), "2024-10-26 06:45:00");
    Now(2024, 10, 26, 8, 0);
    EXPECT_EQ(NextReminder(berlin, 15), "2024-10-27 07:45:00");

    Zone("America/New_York");
    const auto newYork = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 9 * 60);
    Now(2024, 3, 9, 12, 0);
    // 09:00 EST is 14:00 UTC, so the reminder is 13:45 UTC; in EDT it is 12:45 UTC, one hour
    // earlier.
    EXPECT_EQ(NextReminder(newYork, 15), "2024-03-09 13:45:00");
    Now(2024, 3, 9, 15, 0);
    EXPECT_EQ(NextReminder(newYork, 15), "2024-03-10 12:45:00");
    Now(2024, 11, 2, 12, 0);
    EXPECT_EQ(NextReminder(newYork, 15), "2024-11-02 12:45:00");
    Now(2024, 11, 2, 13, 0);
    EXPECT_EQ(NextReminder(newYork, 15), "2024-11-03 13:45:00");
}

TEST_F(Recurrence, TheRepeatedHourComparesInstants)
{
    Zone("America/New_York");
    // 06:10 UTC is 01:10 EST.
    Now(2024, 11, 3, 6, 10); // 01:10 EST, the second pass of the hour
    // Reminding at 01:30 on the second pass: 06:30Z is still to come.
    EXPECT_EQ(NextReminder(PatternBuilder::Daily(1, Minutes(2024, 10, 1), 3 * 60), 90), "2024-11-03 06:30:00");
    // 01:30 of that day counts as the first pass (05:30Z), gone: the next day's 01:30 EST.
    EXPECT_EQ(NextReminder(PatternBuilder::Daily(1, Minutes(2024, 10, 1), 90), 0), "2024-11-04 06:30:00");
    // The due reminder is that day's first-pass instant at 05:30 UTC; the next is on 4 November at
    // 06:30 UTC.
    EXPECT_EQ(DueAndNext(PatternBuilder::Daily(1, Minutes(2024, 10, 1), 90), 0),
              "2024-11-03 05:30:00 / 2024-11-04 06:30:00");
}

TEST_F(Recurrence, AReminderInTheSpringGapComesBeforeItsStart)
{
    Zone("Europe/Berlin");
    Now(2024, 3, 31, 0, 0);
    // 03:05 CEST is 01:05Z; fifteen minutes before it is 00:50Z.
    EXPECT_EQ(NextReminder(PatternBuilder::Daily(1, Minutes(2024, 3, 1), 3 * 60 + 5), 15), "2024-03-31 00:50:00");
}

TEST_F(Recurrence, AReminderDaysAfterItsStart)
{
    Zone("Europe/Berlin");
    const auto b = PatternBuilder::Daily(1, Minutes(2024, 6, 1), 9 * 60);
    Now(2024, 6, 10, 10, 0);
    // A negative delta puts the reminder after the occurrence: the 9:00 CEST occurrence on 8 June
    // (07:00 UTC) reminds on 11 June at 07:00 UTC, because the one for 7 June has already passed
    // at 10:00.
    EXPECT_EQ(NextReminder(b, -3 * 1440), "2024-06-11 07:00:00");
    EXPECT_EQ(DueAndNext(b, -3 * 1440), "2024-06-10 07:00:00 / 2024-06-11 07:00:00");
    Now(2024, 6, 1, 12, 0);
    // On 1 June at 12:00 no reminder has come yet; the first one, three days after the 1 June
    // start, is both due and next.
    EXPECT_EQ(DueAndNext(b, -3 * 1440), "2024-06-04 07:00:00 / 2024-06-04 07:00:00");
    // Weeks after the start in a weekly series: found all the same.
    const auto weekly = PatternBuilder::Weekly(1, 0x02, 1, Minutes(2024, 6, 3), 9 * 60);
    // Three weeks after the first Monday, 3 June, is 24 June.
    EXPECT_EQ(NextReminder(weekly, -3 * 10080), "2024-06-24 07:00:00");
}

TEST_F(Recurrence, NextReminderStartsAMinuteAfterTheLaterOfNowAndTheOldDueTime)
{
    Zone("UTC0");
    const auto b = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 9 * 60);
    Now(2024, 6, 10, 8, 45);
    // The reminder at now itself is not the next one.
    EXPECT_EQ(NextReminder(b, 15), "2024-06-11 08:45:00");
    Now(2024, 6, 10, 8, 44, 30);
    EXPECT_EQ(NextReminder(b, 15), "2024-06-10 08:45:00");
    // A later old due time (a snoozed reminder) is kept and searched from.
    Pattern p(b);
    SPropValue old = Time(Ft(2024, 6, 12, 9, 0));
    SPropValue result{};
    ASSERT_EQ(GetNextReminderDueAt(p.get(), 15, &old, &result), S_OK);
    // The search runs from the later old due time: the reminder at 08:45 on the 12th lies before
    // 09:00, so the next is on the 13th.
    EXPECT_EQ(Show(result.Value.ft), "2024-06-13 08:45:00");
    EXPECT_EQ(Show(old.Value.ft), "2024-06-12 09:00:00");
    // An earlier one becomes now.
    old = Time(Ft(2024, 6, 1));
    ASSERT_EQ(GetNextReminderDueAt(p.get(), 15, &old, &result), S_OK);
    // The call writes its starting point back into the old due time; an earlier one is replaced by
    // the clock's time.
    EXPECT_EQ(Show(old.Value.ft), "2024-06-10 08:44:30");
}

TEST_F(Recurrence, DueAtWithAFutureOldDueTimeIsItsCopy)
{
    Zone("Europe/Berlin");
    Now(2024, 6, 10, 8, 0);
    SPropValue old = Time(Ft(2024, 6, 10, 9, 0));
    for (const std::vector<BYTE>& bytes :
         {PatternBuilder::Daily(1, Minutes(2024, 1, 1), 9 * 60).Bytes(), std::vector<BYTE>{1, 2, 3}}) {
        SPropValue pattern{};
        pattern.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
        pattern.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        SPropValue due{}, next{};
        next.Value.ft = kUntouched;
        EXPECT_EQ(GetReminderDueAt(&pattern, 15, &old, &due, &next), S_OK);
        // The copy keeps the old value's tag as well as its time, and next is left untouched.
        EXPECT_EQ(due.ulPropTag, old.ulPropTag);
        EXPECT_EQ(Show(due.Value.ft), "2024-06-10 09:00:00");
        EXPECT_EQ(Ticks(next.Value.ft), Ticks(kUntouched));
    }
}

TEST_F(Recurrence, ValuesOfTheWrongTypeAreRefused)
{
    Zone("UTC0");
    const std::vector<BYTE> bytes = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 9 * 60).Bytes();
    SPropValue text{};
    text.ulPropTag = PROP_TAG(PT_STRING8, 0x8216);
    text.Value.lpszA = const_cast<char*>("pattern");
    SPropValue pattern{};
    pattern.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
    pattern.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    SPropValue old = Time(Ft(2024, 1, 1));
    SPropValue wrong{};
    wrong.ulPropTag = PROP_TAG(PT_LONG, 0x8560);
    SPropValue due{}, next{}, result{};
    FILETIME after = Ft(2024, 1, 1), start{}, end{};
    // The pattern must be PT_BINARY and the old due time PT_SYSTIME; any other type is refused
    // before anything is read.
    EXPECT_EQ(GetNextOccurence(&text, &after, &start, &end), E_INVALIDARG);
    EXPECT_EQ(GetNextReminderDueAt(&text, 15, &old, &result), E_INVALIDARG);
    EXPECT_EQ(GetNextReminderDueAt(&pattern, 15, &wrong, &result), E_INVALIDARG);
    EXPECT_EQ(GetReminderDueAt(&text, 15, &old, &due, &next), E_INVALIDARG);
    EXPECT_EQ(GetReminderDueAt(&pattern, 15, &wrong, &due, &next), E_INVALIDARG);
}

TEST(RecurrenceHelpers, MonthsAndLeapYears)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_EQ(DaysOfMonth(2024, 2), 29);
    EXPECT_EQ(DaysOfMonth(2023, 2), 28);
    EXPECT_EQ(DaysOfMonth(2023, 12), 31);
    struct Case {
        LONGLONG year;
        int month;
        LONGLONG n;
        LONGLONG wantYear;
        int wantMonth;
    } cases[] = {{2024, 1, 0, 2024, 1},    {2024, 11, 2, 2025, 1},  {2024, 12, 12, 2025, 12},
                 {2024, 3, -2, 2024, 1},   {2024, 3, -3, 2023, 12}, {2024, 1, -12, 2023, 1},
                 {2024, 1, -13, 2022, 12}, {2024, 5, 5000, 2441, 1}};
    for (const auto& c : cases) {
        LONGLONG y = c.year;
        int m = c.month;
        // AddMonths carries into the year in both directions: 2024-03 minus 3 gives 2023-12, and
        // 5000 months is 416 years and 8 months, so 2024-05 becomes 2441-01.
        AddMonths(y, m, c.n);
        EXPECT_EQ(y, c.wantYear) << c.year << "-" << c.month << " + " << c.n;
        EXPECT_EQ(m, c.wantMonth) << c.year << "-" << c.month << " + " << c.n;
    }
}

TEST(RecurrenceHelpers, TransitionDatesAndConversions)
{
    // The second Sunday of March, whatever weekday the first of March is.
    SYSTEMTIME rule{};
    rule.wMonth = 3;
    rule.wDayOfWeek = 0;
    // wDay holds the week number, from 1 to 5, with 5 meaning the last matching weekday in the
    // month; the hour is copied into the result.
    rule.wDay = 2;
    rule.wHour = 2;
    for (int year : {2019, 2020, 2021, 2022, 2023, 2024, 2025}) {
        SYSTEMTIME date{};
        ASSERT_TRUE(GetTransitionDate(static_cast<WORD>(year), &rule, &date));
        const int expected[] = {10, 8, 14, 13, 12, 10, 9};
        EXPECT_EQ(date.wDay, expected[year - 2019]) << year;
        EXPECT_EQ(date.wHour, 2);
    }
    rule.wDay = 5; // the last Sunday of October 2024
    rule.wMonth = 10;
    SYSTEMTIME date{};
    ASSERT_TRUE(GetTransitionDate(2024, &rule, &date));
    EXPECT_EQ(date.wDay, 27);
    // A week number above 5 makes GetTransitionDate fail.
    rule.wDay = 6;
    EXPECT_FALSE(GetTransitionDate(2024, &rule, &date));

    const SYSTEMTIME a = St(2024, 3, 31, 1, 59, 59), b = St(2024, 3, 31, 2, 0, 0);
    EXPECT_LT(CompareSystemTime(&a, &b), 0);
    EXPECT_GT(CompareSystemTime(&b, &a), 0);
    SYSTEMTIME c = a;
    // The weekday field is ignored in the comparison, so times that differ only in it compare
    // equal.
    c.wDayOfWeek = 3;
    EXPECT_EQ(CompareSystemTime(&a, &c), 0);

    SYSTEMTIME st{};
    ASSERT_TRUE(MinutesToSystemTime(Minutes(2024, 2, 29, 23, 59), &st));
    EXPECT_EQ(Show(st), "2024-02-29 23:59:00");
    const SYSTEMTIME withSeconds = St(2024, 2, 29, 23, 59, 59);
    // Seconds are dropped when converting to minutes, not rounded.
    EXPECT_EQ(SystemTimeToMinutes(&withSeconds), Minutes(2024, 2, 29, 23, 59));
    // A negative minute count cannot be converted and returns false.
    EXPECT_FALSE(MinutesToSystemTime(-1, &st));
    FILETIME ft = Ft(2024, 1, 1);
    // Subtracting 90 minutes crosses back into the previous year.
    ASSERT_TRUE(AddMinutesToFileTime(&ft, -90));
    EXPECT_EQ(Show(ft), "2023-12-31 22:30:00");
    ft = Ft(1601, 1, 1);
    // 1601-01-01 is tick 0 of FILETIME, so one minute earlier fails, and the time still reads zero
    // ticks afterwards.
    EXPECT_FALSE(AddMinutesToFileTime(&ft, -1));
    EXPECT_EQ(Ticks(ft), 0u);
}
