/*
 * Works out where a profile's two key databases live and opens them, leaving rotation, marks,
 * puts, lookups and the opening itself to CKeyDatabases. A path is the application-data folder,
 * then the Dravenholt subfolder, then the profile GUID in hex ending in ".old" or ".new". Write
 * records are built and recognised here: a mark, an 8-byte save time and an entry ID.
 */
#include "database.h"

#include "KeyDatabases.h"

#include "TraceScope.h"
#include "base/LastError.h"
#include "base/Module.h"
#include "base/ShellFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PFN_SHGetFolderPathA = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);

// Looked up once per process, as the shell may lack the function and only its folder library
// carry it.
PFN_SHGetFolderPathA ShGetFolderPath()
{
    // The result is cached, null included, so later calls never retry. A module that yields the
    // function stays loaded so the pointer remains valid.
    static PFN_SHGetFolderPathA function = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        HMODULE module = LoadLibraryA("SHELL32.DLL");
        if (module)
            function = reinterpret_cast<PFN_SHGetFolderPathA>(GetProcAddress(module, "SHGetFolderPathA"));
        if (!function) {
            if (module)
                FreeLibrary(module);
            module = LoadLibraryA("SHFolder.dll");
            if (module)
                function = reinterpret_cast<PFN_SHGetFolderPathA>(GetProcAddress(module, "SHGetFolderPathA"));
        }
    });
    return function;
}

HRESULT DbOpenWhich(IProfile* pProfile, int which, GDBM_FILE* pHandle)
{
    HRESULT hr = S_OK;
    std::string path;
    *pHandle = nullptr;
    hr = GetDbPath(pProfile, which, path);
    if (FAILED(hr)) {
        TRACE_FAILED(GetDbPath, hr);
        return hr;
    }
    *pHandle = DbOpen(path.c_str());
    if (!*pHandle) {
        // Turns the Win32 error left by DbOpen into an HRESULT of the Win32 facility;
        // ERROR_DISK_FULL (112) becomes 0x80070070.
        hr = HRESULT(0x80070000 | (GetLastError() & 0xFFFF));
        TRACE_FAILED(DbOpen, hr);
    }
    return hr;
}

} // namespace

HRESULT GetDbPath(IProfile* pProfile, int which, std::string& path)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("GetDbPath", &hr);
    char folder[MAX_PATH] = "";
    GUID guid{};

    PFN_SHGetFolderPathA shGetFolderPath = ShGetFolderPath();
    // CSIDL_FLAG_CREATE asks the shell to create the folder when it is absent.
    hr = shGetFolderPath ? shGetFolderPath(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder) : E_FAIL;
    if (FAILED(hr)) {
        // Without the application-data folder the files would land relative to nowhere: stop.
        if (hr != E_FAIL)
            TRACE_FAILED(SHGetFolderPathA, hr);
        return hr;
    }
    hr = pProfile->GetGUID(&guid);
    if (FAILED(hr)) {
        TRACE_FAILED(GetGUID, hr);
        return hr;
    }
    path = folder;
    path += "/Dravenholt";
    ::mkdir(path.c_str(), 0700); // result not checked: it usually exists
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&guid);
    char name[40];
    // Each of the 16 GUID bytes, in memory order, becomes two lowercase hex digits: bytes 0a ff
    // give "0aff", 32 characters in all. Each snprintf's terminator is overwritten by the next
    // pair, and the last one ends the string inside name's 40 bytes.
    for (int i = 0; i < 16; ++i)
        std::snprintf(name + 2 * i, 3, "%02x", bytes[i]);
    path += "/";
    path += name;
    // Any which other than DB_OLD gives ".new".
    path += which == DB_OLD ? ".old" : ".new";
    return hr;
}

HRESULT New2Old(IProfile* pProfile)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("New2Old", &hr);
    std::string oldPath, newPath;
    hr = CKeyDatabases::Paths(pProfile, oldPath, newPath);
    // Rotation runs only when both paths were found.
    if (SUCCEEDED(hr))
        hr = CKeyDatabases::Rotate(oldPath, newPath);
    return hr;
}

HRESULT DbOpenOld(IProfile* pProfile, GDBM_FILE* pHandle)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("DbOpenOld", &hr);
    hr = DbOpenWhich(pProfile, DB_OLD, pHandle);
    return hr;
}

HRESULT DbOpenNew(IProfile* pProfile, GDBM_FILE* pHandle)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("DbOpenNew", &hr);
    hr = DbOpenWhich(pProfile, DB_NEW, pHandle);
    return hr;
}

GDBM_FILE DbOpen(const char* name)
{
    return CKeyDatabases::OpenFile(name);
}

HRESULT DbMarkComplete(GDBM_FILE handle)
{
    return CKeyDatabases::PutMark(handle);
}

HRESULT DbPut(GDBM_FILE handle, std::span<const BYTE> key)
{
    return CKeyDatabases::Put(handle, key);
}

bool DbExists(GDBM_FILE handle, std::span<const BYTE> key)
{
    return CKeyDatabases::Exists(handle, key);
}

void DbClose(GDBM_FILE handle)
{
    // A null handle is accepted and ignored.
    if (handle)
        gdbm_close(handle);
}

void DbDelete(IProfile* pProfile)
{
    std::string path;
    // With what a rotation killed half way leaves.
    if (SUCCEEDED(GetDbPath(pProfile, DB_OLD, path)))
        for (const char* ending : {"", ".merge", ".salvage"})
            ::unlink((path + ending).c_str());
    // GetDbPath assigns path afresh, so nothing of the old path carries into this one.
    if (SUCCEEDED(GetDbPath(pProfile, DB_NEW, path)))
        for (const char* ending : {"", ".salvage"})
            ::unlink((path + ending).c_str());
}

namespace {
constexpr std::string_view kWriteMark = "WRIT";
}

std::vector<BYTE> DbWriteRecord(std::span<const BYTE> entryId, const FILETIME& saved)
{
    std::vector<BYTE> key(kWriteMark.begin(), kWriteMark.end());
    // The two FILETIME halves are joined into one 64-bit count, then stored low byte first:
    // 0x0000000100000002 gives 02 00 00 00 01 00 00 00.
    const ULONGLONG t = (static_cast<ULONGLONG>(saved.dwHighDateTime) << 32) | saved.dwLowDateTime;
    for (int b = 0; b < 8; ++b)
        key.push_back(static_cast<BYTE>(t >> (8 * b)));
    key.insert(key.end(), entryId.begin(), entryId.end());
    return key;
}

bool DbIsWriteRecord(std::string_view key)
{
    // The key must be longer than the 4-byte mark plus the 8-byte time, so a key with an empty
    // entry ID does not count.
    return key.size() > kWriteMark.size() + 8 && key.starts_with(kWriteMark);
}
