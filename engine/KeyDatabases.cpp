#include "KeyDatabases.h"

#include "TraceScope.h"
#include "database.h"
#include "myerr.h"
#include "base/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBlockSize = 4096;
constexpr int kFileMode = 0600;

// The record that marks a run's ".new" as complete; no record key starts with a zero byte and
// reads like this.
constexpr char kCompleteKey[] = "\0run complete";
constexpr int kCompleteKeySize = sizeof kCompleteKey - 1;
char kValue[] = "D";

void FatalDatabaseError(const char* message)
{
    TracePrint(__FILE__, __LINE__, TL_ERROR, "FATAL DATABASE ERROR: %s\n", message);
}

HRESULT LastErrorResult()
{
    return HRESULT(0x80070000 | (GetLastError() & 0xFFFF));
}

HRESULT ErrnoResult(int error)
{
    SetLastError(Win32ErrorFromErrno(error));
    return LastErrorResult();
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder where a database file belongs stops every run: say so, as the system's error alone
// does not tell which path is wrong.
HRESULT RefuseFolder(const std::string& path)
{
    TracePrint(__FILE__, __LINE__, TL_ERROR, "%s is a folder, not a key database: move it away\n", path.c_str());
    return ErrnoResult(EISDIR);
}

bool IsDiskFull(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

// A full disk is no fault of the files: the run ends, and its failure says where to make room.
HRESULT ReportWriteFailure(const std::string& path, HRESULT hr)
{
    if (IsDiskFull(hr))
        ReportComError("Tembrix.Profile", IID_IProfile, hr, "The disk of the key database %s is full", path.c_str());
    return hr;
}

// What gdbm's own error means on Windows' terms; the errno of a system call only where gdbm
// failed in one, so that no stale errno of an earlier call is reported.
DWORD Win32ErrorOfGdbm(gdbm_error error, int systemError)
{
    if (gdbm_check_syserr(error) && systemError)
        return Win32ErrorFromErrno(systemError);
    switch (error) {
    case GDBM_MALLOC_ERROR:
        return ERROR_NOT_ENOUGH_MEMORY;
    case GDBM_CANT_BE_READER:
    case GDBM_CANT_BE_WRITER:
        return ERROR_SHARING_VIOLATION; // another process holds the database
    default:
        return ERROR_INVALID_DATA;
    }
}

// The file's content, not the system, is at fault: what a process killed while writing the
// database leaves (a header cut short, buckets without their directory), or a foreign file.
bool IsDamage(gdbm_error error)
{
    switch (error) {
    case GDBM_BLOCK_SIZE_ERROR:
    case GDBM_BAD_MAGIC_NUMBER:
    case GDBM_EMPTY_DATABASE:
    case GDBM_MALFORMED_DATA:
    case GDBM_BYTE_SWAPPED:
    case GDBM_BAD_FILE_OFFSET:
    case GDBM_FILE_EOF:
    case GDBM_NEED_RECOVERY:
    case GDBM_BAD_BUCKET:
    case GDBM_BAD_HEADER:
    case GDBM_BAD_AVAIL:
    case GDBM_BAD_HASH_TABLE:
    case GDBM_BAD_DIR_ENTRY:
    case GDBM_BAD_HASH_ENTRY:
        return true;
    default:
        return false;
    }
}

// The file a handle writes to. gdbm refuses to tell once a write failed (the handle then needs
// recovery), so the system is asked.
std::string PathOf(GDBM_FILE handle)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", gdbm_fdesc(handle));
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("?");
}

bool IsMark(const datum& key)
{
    return key.dsize == kCompleteKeySize && std::memcmp(key.dptr, kCompleteKey, kCompleteKeySize) == 0;
}

struct Opened {
    GDBM_FILE handle = nullptr;
    gdbm_error error = GDBM_NO_ERROR;
    int systemError = 0;
};

Opened OpenKeys(const std::string& path, int mode)
{
    gdbm_errno = GDBM_NO_ERROR;
    errno = 0;
    Opened r;
    // No fatal-error callback: gdbm ends the whole process once such a callback returns, so a
    // damaged key file would take the mail client down. Without one gdbm returns the error, and
    // it is logged here with the callback's line.
    r.handle = gdbm_open(path.c_str(), kBlockSize, mode, kFileMode, nullptr);
    r.error = gdbm_errno;
    r.systemError = errno;
    if (!r.handle)
        FatalDatabaseError(gdbm_strerror(r.error));
    return r;
}

// Reads every key (the bucket counts alone miss damaged entries). Gives the error that stopped
// the walk, GDBM_NO_ERROR when every key was read.
template <typename Each>
gdbm_error WalkKeys(GDBM_FILE db, Each each)
{
    gdbm_errno = GDBM_NO_ERROR;
    datum key = gdbm_firstkey(db);
    while (key.dptr) {
        each(key);
        datum next = gdbm_nextkey(db, key);
        std::free(key.dptr);
        key = next;
    }
    const gdbm_error error = gdbm_errno;
    if (error != GDBM_NO_ERROR && error != GDBM_ITEM_NOT_FOUND)
        return error;
    return gdbm_needs_recovery(db) ? GDBM_NEED_RECOVERY : GDBM_NO_ERROR;
}

// What one database file holds, read without changing it.
struct KeyFile {
    enum State { Missing, Unreadable, Damaged, Whole } state = Missing;
    HRESULT hr = S_OK;   // a failure of the system, not of the file: it is left as it is
    std::string why;     // the damage
    bool marked = false; // the run that wrote it completed
    std::vector<std::string> keys; // the pairings read (with bKeys, or of a damaged file)
    gdbm_recovery report{};        // of a damaged file: what could not be read
};

// The pairings among the keys read, without the records of the engine's own saves.
unsigned long PairingCount(const KeyFile& file)
{
    return static_cast<unsigned long>(
        std::count_if(file.keys.begin(), file.keys.end(), [](const std::string& k) { return !DbIsWriteRecord(k); }));
}

HRESULT CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? ErrnoResult(ec.value()) : S_OK;
}

// The keys gdbm can still read of a damaged file: it rebuilds a copy, so the file itself stays
// as it is (a damaged ".new" rebuilt in place could pass for a complete one).
HRESULT SalvageKeys(const std::string& path, KeyFile& file)
{
    const std::string copy = path + ".salvage";
    HRESULT hr = CopyFile(path, copy);
    if (FAILED(hr))
        return hr;
    Opened opened = OpenKeys(copy, GDBM_WRITER | GDBM_NOLOCK);
    if (opened.handle) {
        if (gdbm_recover(opened.handle, &file.report, GDBM_RCVR_FORCE) == 0)
            WalkKeys(opened.handle, [&](const datum& k) {
                if (!IsMark(k))
                    file.keys.emplace_back(k.dptr, static_cast<std::size_t>(k.dsize));
            });
        gdbm_close(opened.handle);
    } else if (!IsDamage(opened.error)) {
        // The copy could not be opened for a cause of the system (memory, a full disk): what the
        // file holds is not known yet, so the rotation stops before anything is merged or deleted.
        SetLastError(Win32ErrorOfGdbm(opened.error, opened.systemError));
        hr = LastErrorResult();
    }
    ::unlink(copy.c_str());
    return hr;
}

KeyFile ReadKeys(const std::string& path, bool bKeys)
{
    KeyFile file;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            file.hr = ErrnoResult(errno);
        return file;
    }
    if (st.st_size == 0) {
        // gdbm would take it for a new database: what a run killed while creating the file leaves.
        file.state = KeyFile::Unreadable;
        file.why = "the file is empty";
        return file;
    }
    // A reader's lock: a database that a run holds open is refused, not rotated under it.
    Opened opened = OpenKeys(path, GDBM_READER);
    if (!opened.handle) {
        if (IsDamage(opened.error)) {
            file.state = KeyFile::Unreadable;
            file.why = gdbm_strerror(opened.error);
        } else {
            SetLastError(Win32ErrorOfGdbm(opened.error, opened.systemError));
            file.hr = LastErrorResult();
        }
        return file;
    }
    const gdbm_error error = WalkKeys(opened.handle, [&](const datum& k) {
        if (IsMark(k))
            file.marked = true;
        else if (bKeys)
            file.keys.emplace_back(k.dptr, static_cast<std::size_t>(k.dsize));
    });
    gdbm_close(opened.handle);
    if (error == GDBM_NO_ERROR) {
        file.state = KeyFile::Whole;
        return file;
    }
    FatalDatabaseError(gdbm_strerror(error));
    file.state = KeyFile::Damaged;
    file.why = gdbm_strerror(error);
    file.marked = false; // what it lacks is unknown
    file.keys.clear();
    file.hr = SalvageKeys(path, file);
    return file;
}

// Builds "<old>.merge" from the pairings of both files and puts it in place of ".old" in one
// rename; ".new" goes last, so a run killed at any step leaves a state the next run settles the
// same way.
HRESULT Merge(const std::string& oldPath, const std::string& newPath, const KeyFile& newFile, const KeyFile& oldFile)
{
    const std::string merged = oldPath + ".merge";
    Opened opened = OpenKeys(merged, GDBM_NEWDB);
    if (!opened.handle) {
        SetLastError(Win32ErrorOfGdbm(opened.error, opened.systemError));
        return ReportWriteFailure(merged, LastErrorResult());
    }
    HRESULT hr = S_OK;
    for (const KeyFile* file : {&oldFile, &newFile})
        for (const std::string& key : file->keys)
            if (SUCCEEDED(hr))
                hr = CKeyDatabases::Put(opened.handle, std::span(reinterpret_cast<const BYTE*>(key.data()), key.size()));
    if (SUCCEEDED(hr))
        hr = CKeyDatabases::PutMark(opened.handle);
    if (gdbm_close(opened.handle) != 0 && SUCCEEDED(hr))
        hr = ReportWriteFailure(merged, ErrnoResult(errno));
    if (SUCCEEDED(hr) && std::rename(merged.c_str(), oldPath.c_str()) != 0)
        hr = ErrnoResult(errno);
    if (FAILED(hr)) {
        ::unlink(merged.c_str());
        return hr;
    }
    if (::unlink(newPath.c_str()) != 0) {
        hr = ErrnoResult(errno);
        TRACE_FAILED(_unlink, hr);
    }
    return hr;
}

// Keeps the damaged file beside for a look; a failure only loses the look.
void KeepDamaged(const std::string& path)
{
    if (FAILED(CopyFile(path, path + ".damaged")))
        TracePrint(__FILE__, __LINE__, TL_ERROR, "%s could not be kept as .damaged\n", path.c_str());
}

} // namespace

CKeyDatabases::~CKeyDatabases()
{
    Close();
}

HRESULT CKeyDatabases::Paths(IProfile* pProfile, std::string& oldPath, std::string& newPath)
{
    HRESULT hr = GetDbPath(pProfile, DB_OLD, oldPath);
    if (SUCCEEDED(hr))
        hr = GetDbPath(pProfile, DB_NEW, newPath);
    if (FAILED(hr))
        TRACE_FAILED(GetDbPath, hr);
    return hr;
}

HRESULT CKeyDatabases::Rotate(const std::string& oldPath, const std::string& newPath, bool* verified)
{
    HRESULT hr = S_OK;
    if (verified)
        *verified = false;
    for (const std::string* path : {&oldPath, &newPath})
        if (IsFolder(*path))
            return RefuseFolder(*path);

    KeyFile newFile = ReadKeys(newPath, false);
    if (FAILED(newFile.hr))
        return hr = newFile.hr;
    switch (newFile.state) {
    case KeyFile::Missing:
        // A first run, or one ended right after its rotation: ".old" is the last state.
        return hr;
    case KeyFile::Unreadable: {
        // Killed while creating it, or cut: it never held a complete run. ".old" stays.
        const std::string aside = newPath + ".damaged";
        TracePrint(__FILE__, __LINE__, TL_ERROR,
                   "%s cannot be read (%s): kept as .damaged; the pairings of its run are lost, those of %s "
                   "are kept\n",
                   newPath.c_str(), newFile.why.c_str(), oldPath.c_str());
        if (std::rename(newPath.c_str(), aside.c_str()) != 0) {
            hr = ErrnoResult(errno);
            TRACE_FAILED(rename, hr);
        }
        return hr;
    }
    case KeyFile::Whole:
        if (newFile.marked) {
            // rename() replaces ".old" in one step, so a failure never leaves the profile without it.
            if (std::rename(newPath.c_str(), oldPath.c_str()) != 0) {
                hr = ErrnoResult(errno);
                TRACE_FAILED(rename, hr);
            } else if (verified) {
                *verified = true;
            }
            return hr;
        }
        newFile = ReadKeys(newPath, true);
        if (FAILED(newFile.hr))
            return hr = newFile.hr;
        break;
    case KeyFile::Damaged:
        break;
    }

    if (newFile.state == KeyFile::Damaged) {
        KeepDamaged(newPath);
        TracePrint(__FILE__, __LINE__, TL_ERROR,
                   "%s was damaged (%s): kept as .damaged; %lu pairings recovered, merged into %s (%lu unreadable "
                   "buckets, %lu unreadable records)\n",
                   newPath.c_str(), newFile.why.c_str(), PairingCount(newFile),
                   oldPath.c_str(), static_cast<unsigned long>(newFile.report.failed_buckets),
                   static_cast<unsigned long>(newFile.report.failed_keys));
    } else {
        // The run that wrote it ended early: it holds only the keys of the pairs it reached, and
        // the last complete state is both files together.
        TracePrint(__FILE__, __LINE__, TL_WARNING, "%s is from a run that did not end: merged (%lu pairings)\n",
                   newPath.c_str(), PairingCount(newFile));
    }
    KeyFile oldFile = ReadKeys(oldPath, true);
    if (FAILED(oldFile.hr))
        return hr = oldFile.hr;
    if (oldFile.state == KeyFile::Damaged) {
        KeepDamaged(oldPath);
        TracePrint(__FILE__, __LINE__, TL_ERROR,
                   "%s was damaged (%s): kept as .damaged; %lu pairings recovered (%lu unreadable buckets, %lu "
                   "unreadable records)\n",
                   oldPath.c_str(), oldFile.why.c_str(), PairingCount(oldFile),
                   static_cast<unsigned long>(oldFile.report.failed_buckets),
                   static_cast<unsigned long>(oldFile.report.failed_keys));
    } else if (oldFile.state == KeyFile::Unreadable) {
        KeepDamaged(oldPath);
        TracePrint(__FILE__, __LINE__, TL_ERROR, "%s is damaged (%s): kept as .damaged, its pairings are lost\n",
                   oldPath.c_str(), oldFile.why.c_str());
    }
    hr = Merge(oldPath, newPath, newFile, oldFile);
    if (FAILED(hr))
        TRACE_FAILED(MergeInto, hr);
    else if (verified)
        *verified = true;
    return hr;
}

GDBM_FILE CKeyDatabases::OpenFile(const std::string& path, bool verified)
{
    TracePrint(__FILE__, __LINE__, TL_CALL, "name=%s\n", path.c_str());
    if (IsFolder(path)) {
        RefuseFolder(path);
        return nullptr;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    Opened opened;
    std::string why;
    if (exists && st.st_size == 0) {
        // gdbm would take an empty file for a new database without a word; it is what a run
        // killed while creating the file, or a cut file, leaves: the keys it held are gone.
        opened.error = GDBM_EMPTY_DATABASE;
        why = "the file is empty";
    } else {
        opened = OpenKeys(path, exists ? GDBM_WRITER : GDBM_NEWDB);
        why = gdbm_strerror(opened.error);
    }
    if (opened.handle && exists && !verified) {
        // A run killed while it wrote the database leaves it half updated: damage shows now, where
        // it can still be mended, and not as keys that silently seem missing in the middle of a run.
        const gdbm_error error = WalkKeys(opened.handle, [](const datum&) {});
        if (error != GDBM_NO_ERROR) {
            FatalDatabaseError(gdbm_strerror(error));
            KeepDamaged(path);
            gdbm_recovery report{};
            unsigned long kept = 0;
            const bool rebuilt = IsDamage(error) && gdbm_recover(opened.handle, &report, GDBM_RCVR_FORCE) == 0 &&
                                 WalkKeys(opened.handle, [&](const datum& k) { kept += IsMark(k) ? 0 : 1; }) ==
                                     GDBM_NO_ERROR;
            if (rebuilt) {
                // gdbm counts only what it met: the keys of a bucket it could not read, or that
                // the damaged directory no longer leads to, are not in its figures. What is
                // known for sure is what the rebuilt file holds.
                TracePrint(__FILE__, __LINE__, TL_ERROR,
                           "%s was damaged (%s): kept as .damaged, rebuilt with the %lu keys still readable; the "
                           "others are lost (%lu unreadable buckets, %lu unreadable records)\n",
                           path.c_str(), gdbm_strerror(error), kept, static_cast<unsigned long>(report.failed_buckets),
                           static_cast<unsigned long>(report.failed_keys));
            } else {
                gdbm_close(opened.handle);
                opened = Opened{nullptr, error, 0};
                why = gdbm_strerror(error);
            }
        }
    }
    if (!opened.handle && exists && IsDamage(opened.error)) {
        // Nothing to rebuild from. The keys only tell which messages the last run paired: without
        // them every message counts as new on both sides, so nothing is deleted (at worst a
        // message deleted on one side since comes back). Refusing the file would stop every later
        // run of the profile. The file is kept beside for a look.
        TracePrint(__FILE__, __LINE__, TL_ERROR, "%s is damaged (%s): kept as .damaged, started empty\n",
                   path.c_str(), why.c_str());
        const std::string aside = path + ".damaged";
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return nullptr;
        }
        opened = OpenKeys(path, GDBM_NEWDB);
    }
    if (!opened.handle)
        SetLastError(Win32ErrorOfGdbm(opened.error, opened.systemError));
    return opened.handle;
}

HRESULT CKeyDatabases::Put(GDBM_FILE handle, std::span<const BYTE> key)
{
    datum k{reinterpret_cast<char*>(const_cast<BYTE*>(key.data())), static_cast<int>(key.size())};
    datum v{kValue, 1};
    errno = 0;
    if (gdbm_store(handle, k, v, GDBM_REPLACE) == 0)
        return S_OK;
    const gdbm_error error = gdbm_errno;
    const int systemError = errno;
    FatalDatabaseError(gdbm_strerror(error));
    TracePrint(__FILE__, __LINE__, TL_ERROR, "gdbm_store() failed: errno = %d\n", int(error));
    if (!gdbm_check_syserr(error) || !systemError)
        return E_FAIL;
    // The system's own reason (a full disk above all), with the file it happened to.
    SetLastError(Win32ErrorFromErrno(systemError));
    const HRESULT hr = LastErrorResult();
    return ReportWriteFailure(PathOf(handle), hr);
}

HRESULT CKeyDatabases::PutMark(GDBM_FILE handle)
{
    return Put(handle, std::span(reinterpret_cast<const BYTE*>(kCompleteKey), kCompleteKeySize));
}

bool CKeyDatabases::Exists(GDBM_FILE handle, std::span<const BYTE> key)
{
    datum k{reinterpret_cast<char*>(const_cast<BYTE*>(key.data())), static_cast<int>(key.size())};
    gdbm_errno = GDBM_NO_ERROR;
    if (gdbm_exists(handle, k))
        return true;
    // A key that cannot be read counts as missing: its message is then taken for new, never
    // for deleted.
    if (gdbm_errno != GDBM_NO_ERROR && gdbm_errno != GDBM_ITEM_NOT_FOUND)
        FatalDatabaseError(gdbm_strerror(gdbm_errno));
    return false;
}

HRESULT CKeyDatabases::Open(IProfile* pProfile)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("CKeyDatabases::Open", &hr);
    std::string oldPath, newPath;
    bool verified = false;
    Close();
    hr = Paths(pProfile, oldPath, newPath);
    if (FAILED(hr))
        return hr;
    hr = Rotate(oldPath, newPath, &verified);
    if (FAILED(hr)) {
        TRACE_FAILED(New2Old, hr);
        return hr;
    }
    m_old = OpenFile(oldPath, verified);
    if (!m_old) {
        hr = ReportWriteFailure(oldPath, LastErrorResult());
        TRACE_FAILED(DbOpenOld, hr);
        return hr;
    }
    m_new = OpenFile(newPath);
    if (!m_new) {
        hr = ReportWriteFailure(newPath, LastErrorResult());
        TRACE_FAILED(DbOpenNew, hr);
        Close();
    }
    return hr;
}

HRESULT CKeyDatabases::MarkComplete()
{
    return m_new ? PutMark(m_new) : E_UNEXPECTED;
}

void CKeyDatabases::Close()
{
    for (GDBM_FILE* handle : {&m_old, &m_new}) {
        if (*handle && gdbm_close(*handle) != 0)
            FatalDatabaseError(gdbm_strerror(gdbm_errno));
        *handle = nullptr;
    }
}
