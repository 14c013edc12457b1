// Sync runs of one folder pair through the engine's COM interfaces, on real store files and
// real key databases in a temporary platform root: a first run into an empty destination, a
// run with nothing changed (after a first run in the process or from a paired state), and a
// run with 1% changed on each side. A clock that moves with every reading stands in for the
// system clock, so the run's fixed one-second pause costs no real time.
#include "SyncWorld.h"
#include "TempRoot.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <fstream>
#include <sys/resource.h>

namespace {

using syncbench::World;

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM"), 0 where it cannot be read.
double StatusMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}

// The memory of the timed runs alone: the resident size before them, and their peak (the
// kernel's peak is reset first, so the world's construction does not count).
struct RunMemory {
    double before = 0;
    RunMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = StatusMB("VmRSS");
    }
    void Report(benchmark::State& state) const
    {
        state.counters["rss_before_MB"] = before;
        state.counters["run_peak_MB"] = StatusMB("VmHWM");
    }
};

void Report(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["per_message"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FirstRun(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        world.Run();
    Report(state);
}
BENCHMARK(BM_FirstRun)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NothingChanged(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)));
    world.Run();
    for (auto _ : state)
        world.Run();
    Report(state);
}
BENCHMARK(BM_NothingChanged)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same from a paired state built directly, for sizes whose first run takes long.
void BM_NothingChangedPrepaired(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)), true);
    const RunMemory memory;
    for (auto _ : state)
        world.Run();
    memory.Report(state);
    Report(state);
}
// The first no-change run in the process, as a program run once for it does it (the runs
// above after the first start from the rows the store read in the run before).
void BM_NothingChangedOnce(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)), true);
    const RunMemory memory;
    for (auto _ : state)
        world.Run();
    memory.Report(state);
    Report(state);
}
BENCHMARK(BM_NothingChangedOnce)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A no-change run right after a first copy in the same process, as the window program runs a
// profile periodically after its first run: the rows read in the first run no longer hold the
// destination's messages.
void BM_NothingChangedAfterFirstCopy(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)));
    world.Run();
    const RunMemory memory;
    for (auto _ : state)
        world.Run();
    memory.Report(state);
    Report(state);
}
BENCHMARK(BM_NothingChangedAfterFirstCopy)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_NothingChangedPrepaired)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows a first run of range(0) messages adds to the destination store (objects,
// properties, large values, journal), inserted again with plain SQLite into a new store file
// of the same layout: in one transaction (range(1) 0), or in one per message (1), as a first
// run commits them. What the store and the engine add to SQLite's own insert is the first
// run's time beyond this.
void BM_RawInsert(benchmark::State& state)
{
    TempRoot root;
    const auto personal = platform::StoresDirectory() / "personal.store";
    const auto empty = platform::StoresDirectory() / "empty.store";
    struct Rows {
        std::vector<std::array<std::int64_t, 5>> objects; // id, type, parent, assoc, num
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string, bool>> props; // obj, tag, value, is a reference
        std::vector<std::pair<std::int64_t, std::string>> big;
        std::vector<std::array<std::int64_t, 4>> changes; // seq, obj, parent, type
    };
    std::map<std::int64_t, Rows> byMessage; // the rows of each copied message, its attachments' with it
    {
        World world(static_cast<int>(state.range(0)));
        syncbench::Check(mapi::CreateStoreFile(empty, mapi::StoreKind::Personal, u"Personal Folders"),
                         "CreateStoreFile");
        world.Run();
    }
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(empty.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
        auto max = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
            sqlite3_finalize(st);
            return v;
        };
        const std::int64_t lastObject = max("SELECT coalesce(max(id), 0) FROM objects");
        const std::int64_t lastBig = max("SELECT coalesce(max(id), 0) FROM bigvalues");
        const std::int64_t lastSeq = max("SELECT coalesce(max(seq), 0) FROM changes");
        sqlite3_close(db);
        if (sqlite3_open_v2(personal.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
        auto each = [&](const std::string& sql, auto f) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
            while (sqlite3_step(st) == SQLITE_ROW)
                f(st);
            sqlite3_finalize(st);
        };
        std::map<std::int64_t, std::int64_t> messageOf;
        each("SELECT id, type, parent, assoc, num FROM objects WHERE id > " + std::to_string(lastObject) + " ORDER BY id",
             [&](sqlite3_stmt* st) {
                 std::array<std::int64_t, 5> o{};
                 for (int i = 0; i < 5; ++i)
                     o[i] = sqlite3_column_int64(st, i);
                 const auto parent = messageOf.find(o[2]);
                 const std::int64_t message = parent != messageOf.end() ? parent->second : o[0];
                 messageOf[o[0]] = message;
                 byMessage[message].objects.push_back(o);
             });
        std::map<std::int64_t, std::int64_t> bigOwner;
        each("SELECT obj, tag, value FROM props WHERE obj > " + std::to_string(lastObject), [&](sqlite3_stmt* st) {
            const std::int64_t obj = sqlite3_column_int64(st, 0);
            const bool ref = sqlite3_column_type(st, 2) == SQLITE_INTEGER;
            std::string value = ref ? std::to_string(sqlite3_column_int64(st, 2))
                                    : std::string(static_cast<const char*>(sqlite3_column_blob(st, 2)) ? static_cast<const char*>(sqlite3_column_blob(st, 2)) : "",
                                                  static_cast<std::size_t>(sqlite3_column_bytes(st, 2)));
            if (ref)
                bigOwner[std::llabs(sqlite3_column_int64(st, 2))] = messageOf.at(obj);
            byMessage[messageOf.at(obj)].props.emplace_back(obj, sqlite3_column_int64(st, 1), std::move(value), ref);
        });
        each("SELECT id, value FROM bigvalues WHERE id > " + std::to_string(lastBig), [&](sqlite3_stmt* st) {
            const std::int64_t id = sqlite3_column_int64(st, 0);
            if (const auto owner = bigOwner.find(id); owner != bigOwner.end())
                byMessage[owner->second].big.emplace_back(
                    id, std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
        });
        each("SELECT seq, obj, parent, type FROM changes WHERE seq > " + std::to_string(lastSeq), [&](sqlite3_stmt* st) {
            const std::int64_t obj = sqlite3_column_int64(st, 1);
            if (const auto m = messageOf.find(obj); m != messageOf.end())
                byMessage[m->second].changes.push_back(
                    {sqlite3_column_int64(st, 0), obj, sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3)});
        });
        sqlite3_close(db);
    }
    const bool perMessage = state.range(1) != 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto target = platform::StoresDirectory() / ("raw" + std::to_string(++round) + ".store");
        std::filesystem::copy_file(empty, target);
        sqlite3* db = nullptr;
        sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        sqlite3_stmt *obj = nullptr, *prop = nullptr, *big = nullptr, *change = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO objects(id, type, parent, assoc, num) VALUES(?, ?, ?, ?, ?)", -1, &obj, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO props(obj, tag, value) VALUES(?, ?, ?)", -1, &prop, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO bigvalues(id, value) VALUES(?, ?)", -1, &big, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO changes(seq, obj, parent, type) VALUES(?, ?, ?, ?)", -1, &change, nullptr);
        auto step = [&](sqlite3_stmt* st) {
            if (sqlite3_step(st) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(st);
        };
        state.ResumeTiming();
        if (!perMessage)
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& [message, rows] : byMessage) {
            if (perMessage)
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const auto& o : rows.objects) {
                for (int i = 0; i < 5; ++i)
                    sqlite3_bind_int64(obj, i + 1, o[i]);
                step(obj);
            }
            for (const auto& [id, value] : rows.big) {
                sqlite3_bind_int64(big, 1, id);
                sqlite3_bind_blob64(big, 2, value.data(), value.size(), SQLITE_STATIC);
                step(big);
            }
            for (const auto& [o, tag, value, ref] : rows.props) {
                sqlite3_bind_int64(prop, 1, o);
                sqlite3_bind_int64(prop, 2, tag);
                if (ref)
                    sqlite3_bind_int64(prop, 3, std::stoll(value));
                else
                    sqlite3_bind_blob64(prop, 3, value.data(), value.size(), SQLITE_STATIC);
                step(prop);
            }
            for (const auto& c : rows.changes) {
                for (int i = 0; i < 4; ++i)
                    sqlite3_bind_int64(change, i + 1, c[i]);
                step(change);
            }
            if (perMessage)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (!perMessage)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        for (sqlite3_stmt* st : {obj, prop, big, change})
            sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(byMessage.size());
}
BENCHMARK(BM_RawInsert)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OnePercentChanged(benchmark::State& state)
{
    TempRoot root;
    World world(static_cast<int>(state.range(0)));
    world.Run();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.ChangeBothSides(static_cast<int>(state.range(0) / 100), ++round);
        state.ResumeTiming();
        world.Run();
    }
    Report(state);
}
BENCHMARK(BM_OnePercentChanged)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
