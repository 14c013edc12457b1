// Recurrence patterns that do not hold what they announce: each entry refuses them at once with
// E_INVALIDARG and outputs that say "none"; and the fuzzer's corpus replayed.
#include "PatternBuilder.h"
#include "Recurrence.h"
#include "ReminderItemTrace.h"
#include "RecurrenceFuzzInput.h"
#include "TimeFixture.h"

#include "base/DebugOutput.h"
#include "mapi/MapiTags.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// Every test here runs in Berlin time with the clock at 08:00 UTC on 10 June 2024, so the old due
// time of 11 June that ExpectRefused finally uses lies in the future.
class BadPatterns : public TimeTest {
protected:
    void SetUp() override
    {
        Zone("Europe/Berlin");
        Now(2024, 6, 10, 8, 0);
    }

    // All three entries refuse the bytes and say "none".
    void ExpectRefused(const std::vector<BYTE>& bytes, const std::string& what)
    {
        // The property points at the caller's vector without copying it, so the bytes must stay
        // alive through all the calls below.
        SPropValue pattern{};
        pattern.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
        pattern.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        const FILETIME after = Ft(2024, 6, 10);
        // Seeding both outputs with a non-zero value lets the zero checks prove that a refusal
        // clears them rather than leaving them as they were.
        FILETIME start{1, 1}, end{1, 1};
        EXPECT_EQ(GetNextOccurence(&pattern, &after, &start, &end), E_INVALIDARG) << what;
        EXPECT_EQ(Ticks(start), 0u) << what;
        EXPECT_EQ(Ticks(end), 0u) << what;

        // A value-initialized old due time is zero, far in the past, so the call cannot copy it
        // and has to read the pattern.
        SPropValue old{};
        old.ulPropTag = PROP_TAG(PT_SYSTIME, 0x8560);
        SPropValue result{};
        // The result starts as an error value; a refusal must leave that tag and only zero the
        // time, whereas a found reminder turns the tag into PT_SYSTIME.
        result.ulPropTag = PROP_TAG(PT_ERROR, 0x8560);
        result.Value.ft = {1, 1};
        EXPECT_EQ(GetNextReminderDueAt(&pattern, 15, &old, &result), E_INVALIDARG) << what;
        EXPECT_EQ(Ticks(result.Value.ft), 0u) << what;
        EXPECT_EQ(result.ulPropTag, PROP_TAG(PT_ERROR, 0x8560)) << what;
        // On success an earlier old due time is replaced by now, but a refused pattern must leave
        // it alone.
        EXPECT_EQ(Ticks(old.Value.ft), 0u) << what; // not replaced by now

        SPropValue due{}, next{};
        due.Value.ft = next.Value.ft = {1, 1};
        EXPECT_EQ(GetReminderDueAt(&pattern, 15, &old, &due, &next), E_INVALIDARG) << what;
        EXPECT_EQ(Ticks(due.Value.ft), 0u) << what;
        EXPECT_EQ(Ticks(next.Value.ft), 0u) << what;

        // A future old due time is copied whatever the pattern holds.
        old.Value.ft = Ft(2024, 6, 11);
        EXPECT_EQ(GetReminderDueAt(&pattern, 15, &old, &due, &next), S_OK) << what;
        EXPECT_EQ(Show(due.Value.ft), "2024-06-11 00:00:00") << what;
    }

    // This checks only that the call succeeds; the dates found are checked elsewhere.
    void ExpectAccepted(const std::vector<BYTE>& bytes, const std::string& what)
    {
        SPropValue pattern{};
        pattern.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
        pattern.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        const FILETIME after = Ft(2024, 6, 10);
        FILETIME start{}, end{};
        EXPECT_EQ(GetNextOccurence(&pattern, &after, &start, &end), S_OK) << what;
    }

    // The samples cover daily, weekly, monthly by day, monthly N-th weekday and yearly (period 12
    // on day 29), plus one sample with exception lists, so truncation reaches every optional part.
    static std::vector<PatternBuilder> Samples()
    {
        const ULONG start = Minutes(2024, 1, 1);
        auto withExceptions = PatternBuilder::Daily(1, start, 540);
        withExceptions.deleted = {Minutes(2024, 2, 1), Minutes(2024, 2, 2)};
        withExceptions.modified = {Minutes(2024, 3, 1)};
        return {PatternBuilder::Daily(2, start, 540), PatternBuilder::Weekly(2, 0x2A, 1, start, 540),
                PatternBuilder::MonthlyDay(1, 31, start, 540), PatternBuilder::MonthlyNth(1, 0x20, 5, start, 540),
                PatternBuilder::MonthlyDay(12, 29, start, 540), withExceptions};
    }

    // A sample with one field changed.
    static std::vector<BYTE> Changed(const std::function<void(PatternBuilder&)>& change)
    {
        // The base is a valid last-Friday monthly pattern; each change breaks exactly one field,
        // so a refusal can only come from that field.
        auto b = PatternBuilder::MonthlyNth(1, 0x20, 5, Minutes(2024, 1, 1), 540);
        change(b);
        return b.Bytes();
    }
};

} // namespace

TEST_F(BadPatterns, EveryTruncationOfValidSamples)
{
    for (const PatternBuilder& b : Samples()) {
        const std::vector<BYTE> bytes = b.Bytes();
        // Every prefix shorter than MinimumSize must be refused, starting with the empty one.
        for (ULONG size = 0; size < b.MinimumSize(); ++size)
            ExpectRefused(std::vector<BYTE>(bytes.begin(), bytes.begin() + size),
                          "type " + std::to_string(b.patternType) + " cut to " + std::to_string(size));
        // Every prefix from MinimumSize up to the full length must be accepted, so the boundary
        // sits exactly at MinimumSize: one byte less is refused.
        for (ULONG size = b.MinimumSize(); size <= bytes.size(); ++size)
            ExpectAccepted(std::vector<BYTE>(bytes.begin(), bytes.begin() + size),
                           "type " + std::to_string(b.patternType) + " of " + std::to_string(size));
    }
}

TEST_F(BadPatterns, FieldsOutsideTheRules)
{
    // The period must be at least 1 for the monthly base as well as for the daily pattern.
    ExpectRefused(Changed([](PatternBuilder& b) { b.period = 0; }), "period 0");
    auto daily = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 540);
    daily.period = 0; // would divide by zero
    ExpectRefused(daily.Bytes(), "daily period 0");
    // The day mask needs at least one of the seven low bits, and a bit above them makes it
    // invalid.
    ExpectRefused(Changed([](PatternBuilder& b) { b.specific[0] = 0; }), "mask 0");
    ExpectRefused(Changed([](PatternBuilder& b) { b.specific[0] = 0x80; }), "mask with an eighth day");
    // N must lie in 1..5, where 5 picks the last matching weekday, as the last-Friday sample
    // shows.
    ExpectRefused(Changed([](PatternBuilder& b) { b.specific[1] = 0; }), "N 0");
    ExpectRefused(Changed([](PatternBuilder& b) { b.specific[1] = 6; }), "N 6");
    // The first day of the week must lie in 0..6.
    ExpectRefused(Changed([](PatternBuilder& b) { b.firstDayOfWeek = 7; }), "first day of week 7");
    ExpectRefused(Changed([](PatternBuilder& b) { b.endDate = 0xFFFFFFFF; }), "end 0xFFFFFFFF");
    // An end date one unit before the start date is refused, not read as a series without
    // occurrences.
    ExpectRefused(Changed([](PatternBuilder& b) { b.endDate = b.startDate - 1; }), "end before start");
    ExpectRefused(Changed([](PatternBuilder& b) { b.calendarType = 1; }), "calendar type 1");
    ExpectRefused(Changed([](PatternBuilder& b) { b.patternType = 4; }), "pattern type 4 (month end)");
    ExpectRefused(Changed([](PatternBuilder& b) { b.patternType = 0xA; }), "pattern type 0xA");
    // The same frequency is accepted with a weekly pattern type, so it is only this combination
    // with the N-th-weekday type that is refused.
    ExpectRefused(Changed([](PatternBuilder& b) { b.frequency = 0x200A; }), "daily frequency, N-th weekday");
    ExpectRefused(Changed([](PatternBuilder& b) { b.frequency = 0x200E; }), "unknown frequency");
    auto day = [](ULONG d) {
        auto b = PatternBuilder::MonthlyDay(1, d, Minutes(2024, 1, 1), 540);
        return b.Bytes();
    };
    // A start offset must lie within its day: 1440 is refused, so the valid range is 0..1439.
    ExpectRefused(Changed([](PatternBuilder& b) { b.startOffset = 0xFFFFFFF0; }), "start offset past its day");
    ExpectRefused(Changed([](PatternBuilder& b) { b.startOffset = 1440; b.endOffset = 1500; }), "start offset 1440");
    ExpectRefused(Changed([](PatternBuilder& b) { b.endOffset = 0x7FFFFFFF; }), "end thousands of years on");
    // The end offset may not come before the start offset.
    ExpectRefused(Changed([](PatternBuilder& b) { b.endOffset = b.startOffset - 1; }), "end before start");
    // Day numbers must lie in 1..31; 31 stays valid because shorter months take their last day.
    ExpectRefused(day(0), "day 0");
    ExpectRefused(day(32), "day 32");
    ExpectAccepted(day(31), "day 31");
}

// The result may also be zero, meaning no reminder. Otherwise its text, compared as a string, must
// start with a year from 2023 to 2025, so even the extreme deltas give a reminder near now.
TEST_F(BadPatterns, AReminderDeltaFromAnotherProgramIsHeldToAYear)
{
    const std::vector<BYTE> bytes = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 540).Bytes();
    SPropValue pattern{};
    pattern.ulPropTag = PROP_TAG(PT_BINARY, 0x8216);
    pattern.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    for (LONG delta : {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()}) {
        SPropValue old{};
        old.ulPropTag = PROP_TAG(PT_SYSTIME, 0x8560);
        SPropValue next{};
        ASSERT_EQ(GetNextReminderDueAt(&pattern, delta, &old, &next), S_OK);
        if (Ticks(next.Value.ft) != 0) {
            EXPECT_GE(Show(next.Value.ft), "2023") << delta;
            EXPECT_LT(Show(next.Value.ft), "2026") << delta;
        }
    }
}

TEST_F(BadPatterns, CountsPastTheEnd)
{
    // Each count, from the largest ULONG down to a plain 100, claims more entries than the bytes
    // hold, because the daily sample has empty exception lists.
    for (ULONG count : {0xFFFFFFFFu, 0x40000000u, 0x3FFFFFF0u, 100u}) {
        std::vector<BYTE> deleted = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 540).Bytes();
        // n lies at 34 (no pattern-specific part), m behind it.
        for (int i = 0; i < 4; ++i)
            deleted[34 + i] = static_cast<BYTE>(count >> (8 * i));
        ExpectRefused(deleted, "deleted count " + std::to_string(count));
        std::vector<BYTE> modified = PatternBuilder::Daily(1, Minutes(2024, 1, 1), 540).Bytes();
        for (int i = 0; i < 4; ++i)
            modified[38 + i] = static_cast<BYTE>(count >> (8 * i));
        ExpectRefused(modified, "modified count " + std::to_string(count));
    }
}

TEST_F(BadPatterns, TheFailedCheckIsTraced)
{
    // The capture collects every line of debug output written from here to the end of the test.
    platform::DebugOutputCapture capture;
    {
        // The line names the item the caller works on.
        const CReminderItemScope item("Weekly review");
        // While the scope object lives, trace lines name its item.
        ExpectRefused(Changed([](PatternBuilder& b) { b.period = 0; }), "period 0");
    }
    // 0x80070057 is the value of E_INVALIDARG, so the line carries the name of the failed check,
    // the item and the returned code.
    EXPECT_NE(capture.joined().find("period >= 1 failed for the pattern of item \"Weekly review\". hr=0x80070057\n"),
              std::string::npos)
        << capture.joined();
    // Outside every scope it says so.
    ExpectRefused(Changed([](PatternBuilder& b) { b.period = 0; }), "period 0");
    // The scope has ended, so the same failure now reports an unknown item.
    EXPECT_NE(capture.joined().find("period >= 1 failed for the pattern of unknown item. hr=0x80070057\n"),
              std::string::npos);
}

// Each file in the corpus directory is replayed through RunRecurrenceInput, which returns false
// and writes the reason into failure when a rule is broken.
TEST(RecurrenceCorpus, EveryInputKeepsTheRules)
{
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RECURRENCE_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string failure;
        EXPECT_TRUE(RunRecurrenceInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), &failure))
            << entry.path().filename() << ": " << failure;
        ++inputs;
    }
    // Requiring at least ten inputs makes an empty or wrongly configured corpus directory fail
    // instead of passing without checking anything.
    EXPECT_GE(inputs, 10);
}
