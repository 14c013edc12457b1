// StoreBatch: the saves a thread makes into one store while it holds a batch go into one write
// transaction, committed by Commit: one commit for many messages instead of one each. Each save
// is a savepoint of it, so a save that fails takes back only its own changes. The batch holds
// the file's lock and its write lock: until it ends, other threads of the process wait for the
// store and other processes cannot write it, so keep batches short. This process's tables and
// notifications see the batch's changes when it commits; a batch not committed is rolled back
// (a killed process leaves none of it).
#pragma once

#include "mapi/MapiDefs.h"

#include <memory>
#include <mutex>

struct IMAPIFolder;

namespace mapi {

class StoreFile;

class StoreBatch {
public:
    // A batch on the store that holds `folder`. MAPI_E_NO_SUPPORT for a folder that no store
    // file of this process holds; MAPI_E_BUSY when this thread has a transaction open on it.
    static HRESULT Begin(IMAPIFolder* folder, std::unique_ptr<StoreBatch>& out);
    ~StoreBatch();
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;

    // Commits what the batch holds; on failure none of it is kept. The batch ends either way.
    HRESULT Commit();
    // The folder is in the batch's store.
    bool Holds(IMAPIFolder* folder) const;

private:
    explicit StoreBatch(std::shared_ptr<StoreFile> file);

    std::shared_ptr<StoreFile> m_file;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_open = false;
};

} // namespace mapi
