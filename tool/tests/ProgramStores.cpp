/*
 * Opens store files directly so a test can look at them while the program runs, and starts the
 * program in the background. FolderAt opens the store's top folder, then walks down one level per
 * path name by searching each folder's hierarchy table for a matching display name. MessageCount
 * opens its own store file each time it is called, with flags 0, and reads the folder's stored
 * count. StartProgram spawns the program with its standard output going to a file and its error
 * output discarded, and returns the child's pid without waiting for it.
 */
#include "ProgramStores.h"

#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"

#include <fcntl.h>
#include <spawn.h>

// posix_spawn receives this environment, so the child sees every variable the test fixture has
// set.
extern char** environ;

namespace programtest {

ComPtr<IMAPIFolder> FolderAt(IMsgStore* store, const std::vector<std::string>& path, ULONG access)
{
    LPSPropValue subtree = nullptr;
    if (FAILED(HrGetOneProp(store, PR_IPM_SUBTREE_ENTRYID, &subtree)))
        return {};
    ComPtr<IUnknown> unknown;
    ULONG type = 0;
    HRESULT hr = store->OpenEntry(subtree->Value.bin.cb, reinterpret_cast<LPENTRYID>(subtree->Value.bin.lpb),
                                  nullptr, access, &type, unknown.put());
    // The entry ID buffer is freed only after OpenEntry, because OpenEntry reads from it.
    MAPIFreeBuffer(subtree);
    ComPtr<IMAPIFolder> folder;
    if (FAILED(hr) || FAILED(unknown.As(folder)))
        return {};
    // An empty path returns the top folder itself.
    for (const std::string& name : path) {
        ComPtr<IMAPITable> table;
        LPSRowSet rows = nullptr;
        // The column order matters: index 0 is read as the entry ID and index 1 as the name.
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DISPLAY_NAME_A}};
        if (FAILED(folder->GetHierarchyTable(0, table.put())) ||
            FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0,
                                  &rows)))
            return {};
        ComPtr<IMAPIFolder> child;
        for (ULONG r = 0; r < rows->cRows && !child; ++r) {
            const SRow& row = rows->aRow[r];
            // If a row's name came back under any other tag, it is skipped. Only the first
            // matching row is opened.
            if (row.lpProps[1].ulPropTag != PR_DISPLAY_NAME_A || name != row.lpProps[1].Value.lpszA)
                continue;
            // The top folder's object, or the previous match, is released before put() reuses the
            // pointer.
            unknown.Release();
            if (SUCCEEDED(folder->OpenEntry(row.lpProps[0].Value.bin.cb,
                                            reinterpret_cast<LPENTRYID>(row.lpProps[0].Value.bin.lpb), nullptr,
                                            access, &type, unknown.put())))
                unknown.As(child);
        }
        FreeProws(rows);
        if (!child)
            return {};
        folder = child;
    }
    return folder;
}

// The message count comes from the folder itself: a contents table would cost far more.
long MessageCount(const std::string& file, const std::vector<std::string>& path)
{
    ComPtr<IMsgStore> store;
    if (FAILED(mapi::OpenStoreFile(file, 0, store.put())))
        return -1;
    ComPtr<IMAPIFolder> folder = FolderAt(store.get(), path);
    LPSPropValue value = nullptr;
    // A missing folder and an unreadable count both return -1, just as a store that cannot be
    // opened does.
    if (!folder || FAILED(HrGetOneProp(folder.get(), PR_CONTENT_COUNT, &value)))
        return -1;
    const long count = value->Value.l;
    MAPIFreeBuffer(value);
    return count;
}

pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& output)
{
    std::vector<std::string> words{ORVINTA_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings in words, so words must stay alive until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is created or emptied with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, ORVINTA_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace programtest
