// The new-message copies of a folder made one after another are saved in one store transaction
// (a group). The keys of the run written meanwhile wait for its commit, in their order, so that
// the key database never names a copy that a killed program did not keep.
#pragma once

#include "mapi/MapiX.h"
#include "mapi/StoreBatch.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CopyGroup {
public:
    // Writes one key of the run into its key database.
    using KeyWriter = std::function<HRESULT(std::span<const BYTE>)>;
    explicit CopyGroup(KeyWriter write);
    ~CopyGroup() = default;
    CopyGroup(const CopyGroup&) = delete;
    CopyGroup& operator=(const CopyGroup&) = delete;

    // The next folder's first group holds one copy again.
    void NewFolder();
    // Begins a group on the destination's store unless one is open there (none where it cannot
    // be: each copy then commits on its own).
    void Begin(IMAPIFolder* pDstFolder);
    // A copy saved (in the group, if one is open): its key is written once the copy is kept.
    HRESULT CopySaved(std::span<const BYTE> key);
    // A key of the run that needs no copy of this group, written in turn behind its copies.
    HRESULT Put(std::span<const BYTE> key);
    // Commits the group and writes the keys held for it; before any other write of the run.
    HRESULT Commit();

private:
    // A group is committed after m_limit copies, or when it is kAge old. The first group of a
    // folder holds one copy, each next one twice as many up to kCopies: the first copies show
    // at once, and a long copy commits seldom.
    static constexpr std::size_t kCopies = 64;
    static constexpr std::chrono::milliseconds kAge{50};

    KeyWriter m_write;
    std::unique_ptr<mapi::StoreBatch> m_batch;
    std::vector<std::pair<bool, std::vector<BYTE>>> m_held; // (a copy of the group, key)
    std::size_t m_copies = 0;
    std::size_t m_limit = 0;
    std::chrono::steady_clock::time_point m_started{};
};
