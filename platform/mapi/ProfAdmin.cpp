/*
 * Implements the profile administration object over ProfileRegistry: it creates the object, counts
 * references, answers interface queries, and lists, creates, deletes and sets the default profile.
 * Names arriving as LPTSTR are turned into the UTF-8 strings the registry takes, using the call's
 * flags. GetProfileTable builds its rows from a single registry listing and hands them to Table as
 * a fixed row list. Changing passwords, copying, renaming and service administration answer
 * MAPI_E_NO_SUPPORT.
 */
#include "mapi/ProfAdmin.h"

#include "base/Utf.h"
#include "mapi/MapiTags.h"
#include "mapi/MsgStore.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/Table.h"

namespace mapi {

namespace {
// TextArg reads the caller's name according to the flags and yields UTF-16, which Utf16ToUtf8
// turns into the UTF-8 form that ProfileRegistry is given.
std::string NameArg(LPTSTR name, ULONG flags)
{
    return platform::Utf16ToUtf8(TextArg(name, flags));
}
} // namespace

HRESULT ProfAdmin::Create(ULONG flags, IProfAdmin** out)
{
    // With nothrow new, a failed allocation comes back as MAPI_E_NOT_ENOUGH_MEMORY and no
    // exception crosses the COM boundary.
    auto* a = new (std::nothrow) ProfAdmin(flags);
    if (!a)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    *out = a;
    return S_OK;
}

HRESULT ProfAdmin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IProfAdmin resolve to the same pointer. Each successful query adds a reference
    // that the caller must release.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IProfAdmin)) {
        *ppv = static_cast<IProfAdmin*>(this);
        AddRef();
        return S_OK;
    }
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
}

ULONG ProfAdmin::Release()
{
    // The count is read into r before the delete, so the return never touches the freed object.
    // Once the last release deletes it, the caller gets 0.
    ULONG r = --m_refs;
    if (r == 0)
        delete this;
    return r;
}

// No extended error text is kept. The call succeeds and hands back a null error pointer.
HRESULT ProfAdmin::GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError)
{
    if (lppMAPIError)
        *lppMAPIError = nullptr;
    return S_OK;
}

HRESULT ProfAdmin::GetProfileTable(ULONG ulFlags, LPMAPITABLE* lppTable)
{
    if (!lppTable)
        return MAPI_E_INVALID_PARAMETER;
    *lppTable = nullptr;
    std::vector<std::string> names;
    std::string def;
    HRESULT hr = ProfileRegistry::List(names, def);
    if (FAILED(hr))
        return hr;
    std::vector<TableRow> rows;
    // n gives each row its key and its ordinal, counting from 1 in the order the registry lists
    // the names. Three profiles get rows 1, 2 and 3.
    std::uint32_t n = 0;
    for (const auto& name : names) {
        auto props = std::make_shared<PropMap>();
        props->Set(PropValue::Text(PR_DISPLAY_NAME_W, platform::Utf8ToUtf16(name)));
        // The default is matched without regard to case. A profile listed as "Work" is flagged 1
        // when the registry's default reads "WORK".
        props->Set(PropValue::Long(PR_DEFAULT_PROFILE, platform::EqualNoCase(name, def) ? 1 : 0));
        ++n;
        rows.push_back(TableRow{n, n, PackedProps(*props)});
    }
    auto source = std::make_shared<RowListSource>(
        std::move(rows), std::vector<ULONG>{PR_DISPLAY_NAME_W, PR_DEFAULT_PROFILE, PR_INSTANCE_KEY});
    // The table reports Unicode strings when MAPI_UNICODE is set either in this call's flags or in
    // the flags the object was created with.
    return Table::Create(std::move(source), ((ulFlags | m_flags) & MAPI_UNICODE) != 0, lppTable);
}

HRESULT ProfAdmin::CreateProfile(LPTSTR lpszProfileName, LPTSTR, ULONG_PTR, ULONG ulFlags)
{
    // A null name is refused before any conversion, since NameArg would have nothing to read.
    if (!lpszProfileName)
        return MAPI_E_INVALID_PARAMETER;
    return ProfileRegistry::Create(NameArg(lpszProfileName, ulFlags));
}

HRESULT ProfAdmin::DeleteProfile(LPTSTR lpszProfileName, ULONG ulFlags)
{
    if (!lpszProfileName)
        return MAPI_E_INVALID_PARAMETER;
    return ProfileRegistry::Delete(NameArg(lpszProfileName, ulFlags));
}

HRESULT ProfAdmin::SetDefaultProfile(LPTSTR lpszProfileName, ULONG ulFlags)
{
    // No name clears the default.
    return ProfileRegistry::SetDefault(lpszProfileName ? NameArg(lpszProfileName, ulFlags) : std::string());
}

// Profiles have no passwords here; copying and renaming are not offered.
HRESULT ProfAdmin::ChangeProfilePassword(LPTSTR, LPTSTR, LPTSTR, ULONG) { return MAPI_E_NO_SUPPORT; }
HRESULT ProfAdmin::CopyProfile(LPTSTR, LPTSTR, LPTSTR, ULONG_PTR, ULONG) { return MAPI_E_NO_SUPPORT; }
HRESULT ProfAdmin::RenameProfile(LPTSTR, LPTSTR, LPTSTR, ULONG_PTR, ULONG) { return MAPI_E_NO_SUPPORT; }
// The out pointer is cleared even though the call fails, so a caller that frees it anyway sees
// null.
HRESULT ProfAdmin::AdminServices(LPTSTR, LPTSTR, ULONG_PTR, ULONG, IMsgServiceAdmin** lppServiceAdmin)
{
    if (lppServiceAdmin)
        *lppServiceAdmin = nullptr;
    return MAPI_E_NO_SUPPORT;
}

} // namespace mapi
