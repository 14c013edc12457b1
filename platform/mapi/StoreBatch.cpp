/*
 * Binds a StoreBatch to the StoreFile behind a folder of this provider. The constructor takes the
 * file's lock, and Begin then opens the file's batch. Commit or the destructor ends it, and m_open
 * says whether this object still has to end it.
 */
#include "mapi/StoreBatch.h"

#include "mapi/Folder.h"
#include "mapi/StoreFile.h"

namespace mapi {

namespace {

std::shared_ptr<StoreFile> FileOf(IMAPIFolder* folder)
{
    // A folder of another implementation, or one without a store, gives null and so
    // MAPI_E_NO_SUPPORT.
    auto* own = dynamic_cast<Folder*>(folder);
    if (!own || !own->store())
        return nullptr;
    return own->store()->file();
}

} // namespace

StoreBatch::StoreBatch(std::shared_ptr<StoreFile> file) : m_file(std::move(file)), m_lock(m_file->mutex()) {}

StoreBatch::~StoreBatch()
{
    if (m_open)
        m_file->RollBackBatch();
}

HRESULT StoreBatch::Begin(IMAPIFolder* folder, std::unique_ptr<StoreBatch>& out)
{
    out.reset();
    std::shared_ptr<StoreFile> file = FileOf(folder);
    if (!file)
        return MAPI_E_NO_SUPPORT;
    std::unique_ptr<StoreBatch> batch(new StoreBatch(std::move(file)));
    const HRESULT hr = batch->m_file->BeginBatch();
    if (FAILED(hr))
        return hr;
    batch->m_open = true;
    out = std::move(batch);
    return S_OK;
}

HRESULT StoreBatch::Commit()
{
    if (!m_open)
        return S_OK;
    // m_open is cleared first, so the destructor never rolls back after CommitBatch, which rolls
    // back itself on failure.
    m_open = false;
    return m_file->CommitBatch();
}

bool StoreBatch::Holds(IMAPIFolder* folder) const { return FileOf(folder) == m_file; }

} // namespace mapi
