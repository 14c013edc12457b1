/*
 * Groups new-message copies into store batches and holds the run's keys until the batch commits.
 * Begin opens or keeps a batch on the destination's store, CopySaved and Put queue keys in their
 * order, and Commit ends the batch and writes the queued keys through the writer.
 */
#include "CopyGroup.h"

#include "TraceScope.h"

#include <algorithm>
#include <new>

CopyGroup::CopyGroup(KeyWriter write) : m_write(std::move(write)) {}

void CopyGroup::NewFolder()
{
    m_limit = 0;
}

void CopyGroup::Begin(IMAPIFolder* pDstFolder)
{
    if (m_batch && m_batch->Holds(pDstFolder))
        return;
    // If the old batch fails, no new batch is begun, and the copies that follow save and write
    // their keys one by one.
    if (m_batch && FAILED(Commit()))
        return;
    if (SUCCEEDED(mapi::StoreBatch::Begin(pDstFolder, m_batch))) {
        m_copies = 0;
        // Group sizes within a folder run 1, 2, 4 and so on up to 32, then 64 for each further
        // group, since min(128, 64) caps the doubling.
        m_limit = m_limit == 0 ? 1 : std::min(m_limit * 2, kCopies);
        m_started = std::chrono::steady_clock::now();
    }
}

HRESULT CopyGroup::CopySaved(std::span<const BYTE> key)
{
    HRESULT hr = S_OK;
    if (!m_batch) {
        hr = m_write(key);
        if (FAILED(hr))
            TRACE_FAILED(DbPut, hr);
        return hr;
    }
    try {
        m_held.emplace_back(true, std::vector<BYTE>(key.begin(), key.end()));
    } catch (const std::bad_alloc&) {
        // The key cannot wait for the commit: the copy is kept at once instead.
        if (FAILED(hr = Commit()))
            return hr;
        hr = m_write(key);
        if (FAILED(hr))
            TRACE_FAILED(DbPut, hr);
        return hr;
    }
    if (++m_copies >= m_limit || std::chrono::steady_clock::now() - m_started >= kAge)
        hr = Commit();
    return hr;
}

HRESULT CopyGroup::Put(std::span<const BYTE> key)
{
    HRESULT hr = S_OK;
    if (m_batch) {
        try {
            m_held.emplace_back(false, std::vector<BYTE>(key.begin(), key.end()));
            if (std::chrono::steady_clock::now() - m_started >= kAge)
                hr = Commit();
            return hr;
        } catch (const std::bad_alloc&) {
            if (FAILED(hr = Commit()))
                return hr;
        }
    }
    return m_write(key);
}

HRESULT CopyGroup::Commit()
{
    if (!m_batch && m_held.empty())
        return S_OK;
    HRESULT hr = S_OK;
    const HRESULT hrCommit = m_batch ? m_batch->Commit() : S_OK;
    m_batch.reset();
    if (FAILED(hrCommit))
        TracePrint(__FILE__, __LINE__, TL_ERROR, "the copies of a batch could not be saved: hr=%lx\n", hrCommit);
    // The moved-from vector is cleared so m_held is empty whatever happens below; a failing key
    // write returns at once, and the keys after it are not written by a later commit.
    std::vector<std::pair<bool, std::vector<BYTE>>> keys = std::move(m_held);
    m_held.clear();
    for (const auto& [copied, key] : keys) {
        // The key of a copy that was not kept is left out: the next run copies it again.
        if (copied && FAILED(hrCommit))
            continue;
        hr = m_write(key);
        if (FAILED(hr)) {
            TRACE_FAILED(DbPut, hr);
            return hr;
        }
    }
    return hrCommit;
}
