// The two key databases of a sync profile (gdbm files "<key>.old" and "<key>.new" in the folder
// Dravenholt of the user's application data): the source record keys paired by the previous
// run and by the current one. What happens to the files is CKeyDatabases' (KeyDatabases.h);
// these are its steps under their own names.
#pragma once

#include "TembrixLib.h"

#include <gdbm.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum { DB_OLD = 0, DB_NEW = 1 };

HRESULT GetDbPath(IProfile* pProfile, int which, std::string& path);
// Settles ".new" into ".old" (CKeyDatabases::Rotate): a complete run's replaces it, one that
// ended early or is damaged is merged into it, an unreadable one is set aside.
HRESULT New2Old(IProfile* pProfile);
HRESULT DbOpenOld(IProfile* pProfile, GDBM_FILE* pHandle);
HRESULT DbOpenNew(IProfile* pProfile, GDBM_FILE* pHandle);
// Opens for writing, creating an empty database when the file is missing; NULL on failure with
// the last error set (the error of the call that failed). A damaged database is kept as
// "<name>.damaged" and rebuilt from the keys it still holds, or started empty when it cannot be
// read at all. A folder at the path is refused, and the trace names it.
GDBM_FILE DbOpen(const char* name);
// A failure of the system gives its own error (ERROR_DISK_FULL for a full disk, with the
// database's path in the error info), any other E_FAIL.
HRESULT DbPut(GDBM_FILE handle, std::span<const BYTE> key);
// Marks the database of a run as complete: every pairing of the run is in it.
HRESULT DbMarkComplete(GDBM_FILE handle);
bool DbExists(GDBM_FILE handle, std::span<const BYTE> key);
// The record of one save the engine made, kept beside the pairings: a mark, the save's time
// (which the store makes unique among its saves) and the message's entry ID. Of another length
// than a source record key, so it never reads as a pairing.
std::vector<BYTE> DbWriteRecord(std::span<const BYTE> entryId, const FILETIME& saved);
bool DbIsWriteRecord(std::string_view key);
void DbClose(GDBM_FILE handle);
// Deletes both files of the profile and a merge left half done (results not checked).
void DbDelete(IProfile* pProfile);
