// What a run makes of each state of the key databases that a killed program (or a failing disk)
// can leave behind: nothing the user deleted since the last complete run comes back, nothing
// paired is asked about again, and whatever was damaged is kept beside and reported at error
// level. Real runs on real stores; the states are made from the files the runs wrote.
#include "SyncFixture.h"

#include "base/DebugOutput.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

using namespace enginetest;

namespace {

using Types = std::vector<SHORT>;
namespace fs = std::filesystem;

enum class Left {
    NoNew,            // killed right after the rotation
    EmptyNew,         // killed while creating ".new", before gdbm wrote its header
    CutNew,           // the same, the header half written
    UnmarkedNew,      // a run that ended early
    MarkedNew,        // a complete run
    BucketDamagedNew, // killed while writing: buckets of ".new" unreadable
    EntryDamagedNew,  // entries of ".new" unreadable, the buckets whole
    DamagedOld,       // ".old" with unreadable buckets, no ".new"
    BothDamaged,
};

struct State {
    Left left;
    const char* name;
    std::vector<const char*> errors;  // the error-level lines the run writes
    std::vector<const char*> damaged; // files kept as ".damaged"
};

std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << s.name;
}

constexpr int kFillers = 2000;

class EngineKeyRotation : public SyncFixture, public testing::WithParamInterface<State> {
protected:
    // The source keys the runs paired: none of them may be lost.
    std::vector<std::vector<BYTE>> PairedKeys()
    {
        std::vector<std::vector<BYTE>> keys;
        for (const Msg& m : List(Src().get()))
            keys.push_back(m.recordKey);
        return keys;
    }

    static GDBM_FILE Open(const fs::path& path, int mode)
    {
        GDBM_FILE db = gdbm_open(path.c_str(), 4096, mode | GDBM_NOLOCK, 0600, nullptr);
        EXPECT_NE(db, nullptr) << path << ": " << gdbm_strerror(gdbm_errno);
        return db;
    }

    // The keys of a file written again without the run's completion mark (the one key that
    // starts with a zero byte), as a run that ended early leaves it.
    static void Unmark(const fs::path& path)
    {
        const fs::path copy = path.string() + ".copy";
        GDBM_FILE from = Open(path, GDBM_READER);
        GDBM_FILE to = Open(copy, GDBM_NEWDB);
        ASSERT_TRUE(from && to);
        for (datum k = gdbm_firstkey(from); k.dptr;) {
            if (k.dsize > 0 && k.dptr[0] != 0) {
                char d[] = "D";
                ASSERT_EQ(gdbm_store(to, k, datum{d, 1}, GDBM_REPLACE), 0);
            }
            datum next = gdbm_nextkey(from, k);
            std::free(k.dptr);
            k = next;
        }
        gdbm_close(from);
        gdbm_close(to);
        fs::rename(copy, path);
    }

    // Keys of messages long gone, so that the file has many buckets.
    static void AddFillers(const fs::path& path)
    {
        GDBM_FILE db = Open(path, GDBM_WRITER);
        ASSERT_TRUE(db);
        for (int i = 0; i < kFillers; ++i) {
            std::string k = "filler-" + std::to_string(i);
            char d[] = "D";
            ASSERT_EQ(gdbm_store(db, datum{k.data(), static_cast<int>(k.size())}, datum{d, 1}, GDBM_REPLACE), 0);
        }
        gdbm_close(db);
    }

    static std::string Bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // The addresses of the file's buckets, from its directory (header: directory offset at 8,
    // its size at 16).
    static std::set<std::int64_t> Buckets(const std::string& file)
    {
        std::int64_t dir = 0;
        std::int32_t size = 0;
        std::memcpy(&dir, file.data() + 8, sizeof dir);
        std::memcpy(&size, file.data() + 16, sizeof size);
        std::set<std::int64_t> buckets;
        for (std::int32_t i = 0; i + 8 <= size; i += 8) {
            std::int64_t b = 0;
            std::memcpy(&b, file.data() + dir + i, sizeof b);
            buckets.insert(b);
        }
        return buckets;
    }

    static void SpoilBucket(std::string& file, std::int64_t bucket)
    {
        for (int i = 0; i < 112; ++i)
            file[static_cast<std::size_t>(bucket + i)] = static_cast<char>(0xA5);
    }

    // The paired keys the file holds.
    std::vector<std::vector<BYTE>> PairedKeysIn(const fs::path& path)
    {
        std::vector<std::vector<BYTE>> keys;
        GDBM_FILE db = Open(path, GDBM_READER);
        for (auto& key : PairedKeys()) {
            datum k{reinterpret_cast<char*>(key.data()), static_cast<int>(key.size())};
            if (db && gdbm_exists(db, k))
                keys.push_back(key);
        }
        if (db)
            gdbm_close(db);
        return keys;
    }

    // Whether a recovery of the file would still find the keys.
    bool RecoveryKeeps(const std::string& file, const std::vector<std::vector<BYTE>>& keys)
    {
        const fs::path trial = DbPath(".trial");
        Write(trial, file);
        GDBM_FILE db = gdbm_open(trial.c_str(), 4096, GDBM_WRITER | GDBM_NOLOCK, 0600, nullptr);
        bool kept = false;
        if (db) {
            gdbm_recovery report{};
            kept = gdbm_recover(db, &report, GDBM_RCVR_FORCE) == 0;
            for (const auto& key : keys) {
                datum k{reinterpret_cast<char*>(const_cast<BYTE*>(key.data())), static_cast<int>(key.size())};
                kept = kept && gdbm_exists(db, k);
            }
            gdbm_close(db);
        }
        fs::remove(trial);
        return kept;
    }

    // Every bucket that holds none of the paired keys gets its header overwritten: a walk of the
    // keys stops at the first of them, and only a recovery reaches the paired keys behind.
    void DamageBuckets(const fs::path& path)
    {
        const std::vector<std::vector<BYTE>> keys = PairedKeysIn(path);
        ASSERT_FALSE(keys.empty());
        AddFillers(path);
        std::string file = Bytes(path);
        int spoilt = 0;
        for (std::int64_t bucket : Buckets(file)) {
            std::string trial = file;
            SpoilBucket(trial, bucket);
            if (RecoveryKeeps(trial, keys)) {
                file = std::move(trial);
                ++spoilt;
            }
        }
        ASSERT_GT(spoilt, 0) << "no bucket of fillers only";
        Write(path, file);
    }

    // The fillers' key bytes overwritten where they are stored: the buckets read whole (their
    // counts are right), each spoilt entry fails when it is read.
    void DamageEntries(const fs::path& path)
    {
        AddFillers(path);
        std::string file = Bytes(path);
        int spoilt = 0;
        for (std::size_t at = file.find("filler-"); at != std::string::npos; at = file.find("filler-", at + 1)) {
            std::memset(file.data() + at, 0xA5, 7);
            ++spoilt;
        }
        ASSERT_GT(spoilt, kFillers / 2);
        Write(path, file);
    }

    void MakeState(Left left)
    {
        const fs::path oldFile = DbPath(".old"), newFile = DbPath(".new");
        switch (left) {
        case Left::NoNew:
            fs::rename(newFile, oldFile);
            break;
        case Left::EmptyNew:
            fs::rename(newFile, oldFile);
            Write(newFile, "");
            break;
        case Left::CutNew:
            fs::copy_file(newFile, oldFile, fs::copy_options::overwrite_existing);
            fs::resize_file(newFile, 1000);
            break;
        case Left::UnmarkedNew:
            Unmark(newFile);
            break;
        case Left::MarkedNew:
            break;
        case Left::BucketDamagedNew:
            Unmark(newFile);
            DamageBuckets(newFile);
            break;
        case Left::EntryDamagedNew:
            Unmark(newFile);
            DamageEntries(newFile);
            break;
        case Left::DamagedOld:
            fs::rename(newFile, oldFile);
            DamageBuckets(oldFile);
            break;
        case Left::BothDamaged:
            // ".old" of the run before lacks the last pairing: only ".new" can tell it.
            DamageBuckets(oldFile);
            Unmark(newFile);
            DamageBuckets(newFile);
            break;
        }
    }
};

TEST_P(EngineKeyRotation, NothingDeletedComesBackAndNothingPairedIsAskedAgain)
{
    const State& state = GetParam();
    ComPtr<IMAPIFolder> src = Src(), dst = Dst();
    Add(src.get(), "kept one");
    Add(src.get(), "kept two");
    Add(src.get(), "deleted in the source");
    ASSERT_EQ(Sync(), Types{});
    // Paired by the last complete run only: ".old" of that run does not know it.
    Add(src.get(), "deleted in the destination");
    ASSERT_EQ(Sync(), Types{});
    Delete(dst.get(), "deleted in the destination");
    Delete(src.get(), "deleted in the source");
    ASSERT_NO_FATAL_FAILURE(MakeState(state.left));

    platform::DebugOutputCapture debugger;
    EXPECT_EQ(Sync(), Types{}) << "nothing paired is asked about";
    const std::multimap<std::string, std::string> both{{"kept one", "body"}, {"kept two", "body"}};
    EXPECT_EQ(Contents(src.get()), both) << "the deletion in the destination was carried over";
    EXPECT_EQ(Contents(dst.get()), both) << "nothing deleted came back";

    const std::vector<std::string> lines = debugger.texts();
    for (const char* error : state.errors) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(error) != std::string::npos;
        });
        ASSERT_NE(line, lines.end()) << error << "\n" << debugger.joined();
        EXPECT_NE(line->find(" E["), std::string::npos) << "at error level: " << *line;
        if (const auto end = line->find(" pairings recovered"); end != std::string::npos) {
            const int count = std::stoi(line->substr(line->rfind(' ', end - 1) + 1));
            EXPECT_GE(count, 2) << "at least the pairs kept on both sides: " << *line;
            EXPECT_LE(count, kFillers + 4) << *line;
        }
    }
    if (state.errors.empty()) {
        for (const std::string& l : lines)
            EXPECT_EQ(l.find(" E["), std::string::npos) << l;
    }
    for (const char* ending : {".old", ".new"}) {
        const bool kept = std::find_if(state.damaged.begin(), state.damaged.end(), [&](const char* d) {
                              return std::strcmp(d, ending) == 0;
                          }) != state.damaged.end();
        EXPECT_EQ(fs::exists(DbPath((std::string(ending) + ".damaged").c_str())), kept) << ending;
    }

    // The next run finds the settled state as a complete run leaves it.
    Add(src.get(), "after");
    EXPECT_EQ(Sync(), Types{});
    Delete(dst.get(), "after");
    EXPECT_EQ(Sync(), Types{});
    EXPECT_EQ(Contents(src.get()), both);
    EXPECT_EQ(Contents(dst.get()), both);
}

INSTANTIATE_TEST_SUITE_P(
    States, EngineKeyRotation,
    testing::Values(State{Left::NoNew, "NoNew", {}, {}},
                    State{Left::EmptyNew, "EmptyNew", {".new cannot be read (the file is empty): kept as .damaged"}, {".new"}},
                    State{Left::CutNew, "CutNew", {".new cannot be read ("}, {".new"}},
                    State{Left::UnmarkedNew, "UnmarkedNew", {}, {}},
                    State{Left::MarkedNew, "MarkedNew", {}, {}},
                    State{Left::BucketDamagedNew, "BucketDamagedNew", {".new was damaged ("}, {".new"}},
                    State{Left::EntryDamagedNew, "EntryDamagedNew", {".new was damaged (Malformed bucket hash entry)"},
                          {".new"}},
                    State{Left::DamagedOld, "DamagedOld", {".old was damaged ("}, {".old"}},
                    State{Left::BothDamaged, "BothDamaged", {".new was damaged (", ".old was damaged ("},
                          {".old", ".new"}}),
    [](const testing::TestParamInfo<State>& info) { return std::string(info.param.name); });

} // namespace
