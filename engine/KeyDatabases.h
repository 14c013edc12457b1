// The two key databases of a sync profile and everything that happens to their files: "<key>.old"
// holds the source record keys paired by the last complete run, "<key>.new" those of the run in
// progress. A run may be killed at any moment, so the files a run starts with are one of these:
//
//   no ".new"              a first run, or one killed right after the rotation: ".old" is the state
//   ".new" empty or cut    killed while creating it: unreadable, set aside as ".damaged"; ".old" stays
//   ".new" unmarked        a run that ended early: it holds only the pairs it reached, so both
//                          files together are the state; merged into ".old"
//   ".new" marked          a complete run: it replaces ".old"
//   ".new" damaged         whatever of it can be read is merged into ".old", the file kept as
//                          ".damaged" (its mark cannot be trusted, nor its missing keys)
//   ".old" damaged         rebuilt from what can be read, the file kept as ".damaged"
//
// No file that holds pairings is written in place: a merge is built in "<key>.old.merge" and
// renamed over ".old", so a run killed meanwhile leaves the files as they were. Losing a key
// makes a message deleted on one side come back from the other; every loss is traced at error
// level with the number of pairings recovered.
#pragma once

#include "TembrixLib.h"

#include <gdbm.h>
#include <span>
#include <string>

class CKeyDatabases {
public:
    CKeyDatabases() = default;
    ~CKeyDatabases();
    CKeyDatabases(const CKeyDatabases&) = delete;
    CKeyDatabases& operator=(const CKeyDatabases&) = delete;

    // Settles what the last run left (above) and opens both databases for a run: ".old" to read,
    // ".new" created empty.
    HRESULT Open(IProfile* pProfile);
    GDBM_FILE Old() const { return m_old; }
    GDBM_FILE New() const { return m_new; }
    // Every pairing of the run is in ".new": the next run puts it in place of ".old".
    HRESULT MarkComplete();
    void Close();

    // The steps on their own, for the helpers that name them.
    static HRESULT Paths(IProfile* pProfile, std::string& oldPath, std::string& newPath);
    // Settles ".new" into ".old". verified: ".old" is now a file whose every key was just read.
    static HRESULT Rotate(const std::string& oldPath, const std::string& newPath, bool* verified = nullptr);
    // Opens for writing, creating a missing file; a damaged one is rebuilt or started empty
    // (above). verified skips reading every key. NULL with the last error set on failure.
    static GDBM_FILE OpenFile(const std::string& path, bool verified = false);
    static HRESULT Put(GDBM_FILE handle, std::span<const BYTE> key);
    static HRESULT PutMark(GDBM_FILE handle);
    static bool Exists(GDBM_FILE handle, std::span<const BYTE> key);

private:
    GDBM_FILE m_old = nullptr;
    GDBM_FILE m_new = nullptr;
};
