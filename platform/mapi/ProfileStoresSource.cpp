/*
 * Supplies the rows of a profile's message-store table. Read turns ProfileRegistry's list of
 * stores into one packed row per store key. LoadAll saves that snapshot in m_current and returns
 * it. Changes reads again and compares the new rows with m_current: a store that is gone becomes a
 * row with empty props, and a new or altered store is reported whole. m_keys keeps the number
 * given to each store key from one read to the next, so a store keeps the same row key and ordinal
 * across reloads.
 */
#include "mapi/ProfileStoresSource.h"

#include "mapi/EntryId.h"
#include "mapi/MapiGuids.h"
#include "mapi/MapiTags.h"

#include <cstring>

namespace mapi {

HRESULT ProfileStoresSource::Read(std::map<std::string, TableRow>& rows)
{
    std::vector<ProfileStore> stores;
    HRESULT hr = ProfileRegistry::Stores(m_profile, stores);
    if (FAILED(hr))
        return hr;
    // The map is cleared only after the registry read succeeds, so on failure the caller's rows
    // stay as they were.
    rows.clear();
    for (const auto& s : stores) {
        auto props = std::make_shared<PropMap>();
        props->Set(PropValue::Text(PR_DISPLAY_NAME_W, s.displayName));
        props->Set(PropValue::Binary(PR_ENTRYID, s.entryId));
        // A store with an empty record key gets neither PR_RECORD_KEY nor PR_STORE_RECORD_KEY.
        // Both carry the same bytes when set.
        if (!s.recordKey.empty()) {
            props->Set(PropValue::Binary(PR_RECORD_KEY, s.recordKey));
            props->Set(PropValue::Binary(PR_STORE_RECORD_KEY, s.recordKey));
        }
        if (!s.provider.empty())
            props->Set(PropValue::Binary(PR_MDB_PROVIDER, s.provider));
        props->Set(PropValue::Long(PR_DEFAULT_STORE, s.isDefault ? 1 : 0));
        // The default store is flagged both default and primary. Every other store is flagged
        // secondary.
        props->Set(PropValue::Long(PR_RESOURCE_FLAGS, s.isDefault ? (STATUS_DEFAULT_STORE | STATUS_PRIMARY_STORE)
                                                                  : STATUS_SECONDARY_STORE));
        props->Set(PropValue::Long(PR_OBJECT_TYPE, MAPI_STORE));
        props->Set(PropValue::Long(PR_RESOURCE_TYPE, MAPI_STORE_PROVIDER));
        // A provider counts as personal only when it is exactly 16 bytes and equals
        // kPersonalStoreProvider. An empty or other provider is labelled "Server Store".
        const bool personal =
            s.provider.size() == 16 && std::memcmp(s.provider.data(), kPersonalStoreProvider.ab, 16) == 0;
        props->Set(PropValue::Text(PR_PROVIDER_DISPLAY_W, personal ? u"Personal Folders" : u"Server Store"));
        // A key seen before reuses its number. A new key takes m_nextKey, which then moves on, so
        // numbers are not reused while m_keys still holds the key.
        auto key = m_keys.find(s.key);
        if (key == m_keys.end())
            key = m_keys.emplace(s.key, m_nextKey++).first;
        // The same number serves as the row key and the ordinal. If two stores share a key, the
        // later one replaces the earlier row.
        rows[s.key] = TableRow{key->second, key->second, PackedProps(*props)};
    }
    return S_OK;
}

HRESULT ProfileStoresSource::LoadAll(std::vector<TableRow>& rows)
{
    HRESULT hr = Read(m_current);
    if (FAILED(hr))
        return hr;
    rows.clear();
    for (const auto& [name, row] : m_current)
        rows.push_back(row);
    return S_OK;
}

HRESULT ProfileStoresSource::Changes(bool& reload, std::vector<TableRow>& changed)
{
    reload = false;
    changed.clear();
    std::map<std::string, TableRow> now;
    HRESULT hr = Read(now);
    if (FAILED(hr))
        return hr;
    // A removed store is reported with its old key and ordinal and a default PackedProps, which is
    // the removed-row form.
    for (const auto& [name, row] : m_current)
        if (!now.contains(name)) {
            changed.push_back(TableRow{row.key, row.ordinal, {}});
            m_keys.erase(name); // a store added again later is a new row
        }
    for (const auto& [name, row] : now) {
        auto old = m_current.find(name);
        // Rows are compared through PackedProps equality. A store whose values did not change is
        // left out of the change list.
        if (old == m_current.end() || !(old->second.props == row.props))
            changed.push_back(row);
    }
    // The new snapshot replaces m_current only after a successful read, so a failed Changes leaves
    // the next comparison against the old rows.
    m_current = std::move(now);
    return S_OK;
}

std::vector<ULONG> ProfileStoresSource::DefaultColumns() const
{
    // The default columns include PR_INSTANCE_KEY, which Read does not set in the row's props.
    return {PR_INSTANCE_KEY, PR_ENTRYID,       PR_RECORD_KEY,      PR_DISPLAY_NAME_W,
            PR_DEFAULT_STORE, PR_MDB_PROVIDER, PR_RESOURCE_FLAGS, PR_OBJECT_TYPE};
}

} // namespace mapi
