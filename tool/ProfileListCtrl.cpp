/*
 * Keeps the profile list's state without any display: rows in a vector, one store record per
 * profile name, and a multiset of the store keys held by checked profiles. Each change to a row
 * calls RowChanged so the display redraws it, and check or selection changes also call
 * ItemChanged. A check first passes OnCheckChanging, which deactivates unchecked rows that share a
 * store key with a newly checked one, and frees them again once none of their keys is in use. Only
 * one row is selected at a time, and selecting asks m_onSelectionChanging first.
 */
#include "ProfileListCtrl.h"

#include "OrvApp.h"
#include "ToolStrings.h"
#include "resource.h"

#include "base/MessageBox.h"
#include "com/ComBstr.h"

#include <algorithm>

namespace {

// Falls back to a fixed title when no current app exists.
void InformationBox(const std::string& text)
{
    const COrvApp* app = COrvApp::Current();
    MessageBoxA(nullptr, text.c_str(), app ? app->m_strAppName.c_str() : "Orvinta", MB_OK | MB_ICONINFORMATION);
}

} // namespace

const std::vector<unsigned>& CProfileListCtrl::ImageIcons()
{
    // A position in this vector is an IMG_ value, so IMG_FAILED (6) picks IDI_FAILED.
    static const std::vector<unsigned> icons{IDI_EMPTY, IDI_LINK,  IDI_PENDING, IDI_CURRENT,
                                             IDI_SECOND_PASS, IDI_DONE, IDI_FAILED};
    return icons;
}

int CProfileListCtrl::MarkImage(const std::string& mark)
{
    if (mark == "C")
        return IMG_SECOND_PASS;
    if (mark == "D")
        return IMG_DONE;
    if (mark == "W")
        return IMG_WAITING;
    if (mark == "F")
        return IMG_FAILED;
    return IMG_NONE;
}

void CProfileListCtrl::DeleteAllItems()
{
    // Records and keys are cleared with the rows, so no deactivation or key outlives a refill; -1
    // tells the display that the row count may have changed.
    m_rows.clear();
    m_records.clear();
    m_keysInUse.clear();
    RowChanged(-1);
}

void CProfileListCtrl::FillProfiles(IProfiles* profiles)
{
    DeleteAllItems();
    LONG count = 0;
    if (!profiles || FAILED(profiles->get_Count(&count)))
        return;
    // A negative count is clamped to 0 before the size_t cast.
    m_rows.reserve(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    // Unreadable profiles are skipped, but each row keeps its engine index: if profile 2 fails,
    // the second row holds itemData 3, not 2.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IProfile> profile;
        ComBstr name;
        if (FAILED(profiles->get_Items(i, profile.put())) || !profile || FAILED(profile->get_Name(name.put())))
            continue;
        Row row;
        row.name = name.Utf8();
        row.itemData = i;
        // Each profile gets a default record (both stores available, not deactivated, no keys);
        // duplicate names share one record, and every row starts unchecked.
        m_records[row.name] = CProfileRecord{};
        m_rows.push_back(std::move(row));
    }
    RowChanged(-1);
}

std::string CProfileListCtrl::GetItemText(int row, int column) const
{
    if (!IsRow(row))
        return {};
    const Row& r = GetRow(row);
    switch (column) {
    case COL_NAME:
        return r.name;
    case COL_INFO:
        return r.info;
    case COL_MARK:
        return r.mark;
    default:
        return {};
    }
}

void CProfileListCtrl::SetItemText(int row, int column, const std::string& text)
{
    if (!IsRow(row))
        return;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    switch (column) {
    case COL_NAME:
        r.name = text;
        break;
    case COL_INFO:
        r.info = text;
        break;
    case COL_MARK:
        r.mark = text;
        break;
    // An unknown column changes nothing and sends no redraw.
    default:
        return;
    }
    RowChanged(row);
}

void CProfileListCtrl::SetFailure(int row, const std::string& text)
{
    if (!IsRow(row))
        return;
    m_rows[static_cast<std::size_t>(row)].failure = text;
    RowChanged(row);
}

int CProfileListCtrl::FindItem(const std::string& name) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetRow(i).name == name)
            return i;
    return -1;
}

CProfileRecord* CProfileListCtrl::FindRecord(const std::string& name)
{
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : &it->second;
}

const CProfileRecord* CProfileListCtrl::FindRecord(const std::string& name) const
{
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : &it->second;
}

bool CProfileListCtrl::IsDeactivated(int row) const
{
    const CProfileRecord* record = IsRow(row) ? FindRecord(GetRow(row).name) : nullptr;
    return record && record->bDeactivated;
}

int CProfileListCtrl::GetProfileState(int row) const
{
    // With no record the state is 0, which UnavailableReason reports as both stores missing.
    const CProfileRecord* record = IsRow(row) ? FindRecord(GetRow(row).name) : nullptr;
    return record ? record->nStoreFlags : 0;
}

std::string CProfileListCtrl::UnavailableReason(int row) const
{
    if (!IsRow(row))
        return {};
    // Flags 3 give "", 2 the local text, 1 the global text, and 0 or any other value the text for
    // both.
    switch (GetProfileState(row)) {
    case STORES_AVAILABLE:
        return {};
    case STORE_SOURCE:
        return LoadResString(IDS_LOCAL_STORE_MISSING);
    case STORE_DESTINATION:
        return LoadResString(IDS_GLOBAL_STORE_MISSING);
    default:
        return LoadResString(IDS_STORES_MISSING);
    }
}

bool CProfileListCtrl::SharesKey(const CProfileRecord& a, const CProfileRecord& b)
{
    // Matching is crossed: a's destination key equal to b's source key counts. An empty key in a
    // never matches anything.
    for (const std::string* key : {&a.strDestKey, &a.strSrcKey})
        if (!key->empty() && (*key == b.strDestKey || *key == b.strSrcKey))
            return true;
    return false;
}

std::string CProfileListCtrl::FindStoreConflict(int row) const
{
    const CProfileRecord* mine = IsRow(row) ? FindRecord(GetRow(row).name) : nullptr;
    if (!mine)
        return {};
    for (int i = 0; i < GetItemCount(); ++i) {
        // Only other checked rows can conflict.
        if (i == row || !GetRow(i).checked)
            continue;
        const CProfileRecord* other = FindRecord(GetRow(i).name);
        if (other && SharesKey(*mine, *other))
            return GetRow(i).name;
    }
    return {};
}

bool CProfileListCtrl::SetCheck(int row, bool check)
{
    if (!IsRow(row))
        return false;
    // An unchanged state succeeds without running the rule or notifying.
    if (GetRow(row).checked == check)
        return true;
    // The rule runs before the flag changes, so it still sees the row's old check state.
    if (!OnCheckChanging(row, check))
        return false;
    m_rows[static_cast<std::size_t>(row)].checked = check;
    RowChanged(row);
    ItemChanged(row, true, false);
    return true;
}

bool CProfileListCtrl::OnCheckChanging(int row, bool check)
{
    const std::string name = GetRow(row).name;
    CProfileRecord* record = FindRecord(name);
    // A profile with no record is not bound by the rule.
    if (!record)
        return true;
    if (record->bDeactivated) {
        const std::string other = FindStoreConflict(row);
        // Visible: only the other profile is named. Still loading: the deactivated one is named
        // too.
        if (m_isVisible && m_isVisible())
            InformationBox(FormatResString(IDS_SHARED_STORE, other));
        else
            InformationBox(FormatResString(IDS_DEACTIVATED, name) + FormatResString(IDS_SHARED_STORE_LOADING, other));
        return false;
    }
    // A profile with a missing store neither takes nor frees keys.
    if (record->nStoreFlags != STORES_AVAILABLE)
        return true;
    if (check) {
        // Example: checking A (destination X, source Y) adds X and Y, and an unchecked B with
        // source X becomes deactivated.
        for (const std::string* key : {&record->strDestKey, &record->strSrcKey})
            if (!key->empty())
                m_keysInUse.insert(*key);
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i == row || GetRow(i).checked)
                continue;
            CProfileRecord* other = FindRecord(GetRow(i).name);
            if (!other || other == record || other->bDeactivated || other->nStoreFlags != STORES_AVAILABLE ||
                !SharesKey(*record, *other))
                continue;
            other->bDeactivated = true;
            RowChanged(i);
        }
    } else {
        // Erasing by value removes every copy of the key from the multiset. Unchecking A then
        // frees B because X is no longer in use.
        for (const std::string* key : {&record->strDestKey, &record->strSrcKey})
            m_keysInUse.erase(*key);
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i == row || GetRow(i).checked)
                continue;
            CProfileRecord* other = FindRecord(GetRow(i).name);
            if (!other || other == record || !other->bDeactivated || other->nStoreFlags != STORES_AVAILABLE)
                continue;
            // A deactivated row stays deactivated while any of its keys is still held by another
            // checked profile.
            const bool inUse = (!other->strDestKey.empty() && m_keysInUse.contains(other->strDestKey)) ||
                               (!other->strSrcKey.empty() && m_keysInUse.contains(other->strSrcKey));
            if (inUse)
                continue;
            other->bDeactivated = false;
            RowChanged(i);
        }
    }
    return true;
}

int CProfileListCtrl::GetSelectedRow() const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetRow(i).selected)
            return i;
    return -1;
}

bool CProfileListCtrl::SetItemSelected(int row, bool selected)
{
    if (!IsRow(row))
        return false;
    if (GetRow(row).selected == selected)
        return true;
    // Only selecting asks the callback; deselecting is never refused.
    if (selected && m_onSelectionChanging && !m_onSelectionChanging(row))
        return false;
    // Other rows are deselected first, each with its own notification, before the new row is
    // selected.
    if (selected)
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != row && GetRow(i).selected)
                SetSelectedState(i, false);
    SetSelectedState(row, selected);
    return true;
}

void CProfileListCtrl::ClearSelection()
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetRow(i).selected)
            SetSelectedState(i, false);
}

void CProfileListCtrl::SetSelectedState(int row, bool selected)
{
    m_rows[static_cast<std::size_t>(row)].selected = selected;
    RowChanged(row);
    ItemChanged(row, false, true);
}

int CProfileListCtrl::GetFocusedRow() const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetRow(i).focused)
            return i;
    return -1;
}

void CProfileListCtrl::SetItemFocused(int row)
{
    // Exactly one row ends up focused; -1 clears all focus. No callback hears of it.
    for (int i = 0; i < GetItemCount(); ++i)
        m_rows[static_cast<std::size_t>(i)].focused = i == row;
}

void CProfileListCtrl::RowChanged(int row)
{
    // Callbacks are optional, and a missing one is skipped.
    if (m_onRowChanged)
        m_onRowChanged(row);
}

void CProfileListCtrl::ItemChanged(int row, bool checkChanged, bool selectionChanged)
{
    if (m_onItemChanged)
        m_onItemChanged(row, checkChanged, selectionChanged);
}
