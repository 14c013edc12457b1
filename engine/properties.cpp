/*
 * Looks up the property ID of a string-named MAPI property in a property set chosen by the caller,
 * creating the name when the store lacks it, and builds typed tags from that ID for the engine's
 * fixed names. GetIDsFromNames queries the object for IMAPIProp, asks for one MNID_STRING name and
 * keeps only the ID half of the tag. Each wrapper goes through NamedTag, which adds the type bits
 * only after a successful lookup. A failed lookup leaves the caller's tag as it was.
 */
#include "properties.h"

#include "TraceScope.h"
#include "com/ComPtr.h"
#include "mapi/Mapi.h"

HRESULT GetIDsFromNames(const GUID& guid, LPCWSTR pszName, IUnknown* pObject, ULONG* pTag)
{
    HRESULT hr = S_OK;
    TRACE_FUNC("GetIDsFromNames", &hr);
    ComPtr<IMAPIProp> prop;
    // MAPINAMEID holds a non-const GUID pointer, so the caller's const GUID is copied into a local
    // that outlives the call below.
    GUID set = guid;
    MAPINAMEID name{};
    LPMAPINAMEID names[1] = {&name};
    LPSPropTagArray tags = nullptr;

    if (!pObject || !pTag)
        return hr = E_INVALIDARG;
    hr = pObject->QueryInterface(IID_IMAPIProp, prop.put_void());
    if (FAILED(hr)) {
        TRACE_FAILED(QueryInterface, hr);
        return hr;
    }
    name.lpguid = &set;
    name.ulKind = MNID_STRING;
    name.Kind.lpwstrName = const_cast<LPWSTR>(pszName);
    hr = prop->GetIDsFromNames(1, names, MAPI_CREATE, &tags);
    if (hr != S_OK) {
        // A warning such as MAPI_W_ERRORS_RETURNED has its top bit clear, so SUCCEEDED would let
        // it through with an unusable tag; setting the bit makes every non-S_OK answer a failure
        // for callers and for NamedTag.
        hr = HRESULT(ULONG(hr) | 0x80000000u);
        TRACE_FAILED(GetIDsFromNames, hr);
    } else {
        *pTag = tags->aulPropTag[0] & 0xFFFF0000u;
    }
    MAPIFreeBuffer(tags);
    return hr;
}

namespace {

HRESULT NamedTag(IUnknown* pObject, const GUID& guid, LPCWSTR pszName, ULONG type, ULONG* pTag)
{
    HRESULT hr = GetIDsFromNames(guid, pszName, pObject, pTag);
    // On failure *pTag was never written, so it keeps the caller's value; ORing a type into it
    // would produce a tag that is neither old nor new.
    if (SUCCEEDED(hr))
        *pTag |= type;
    return hr;
}

} // namespace

HRESULT GetPRS_LAST_SYNC(IUnknown* pObject, const GUID& guid, ULONG* pTag)
{
    return NamedTag(pObject, guid, u"PRS_LAST_SYNC", PT_SYSTIME, pTag);
}

HRESULT GetPRS_SOURCE_FOLDER(IUnknown* pObject, const GUID& guid, ULONG* pTag)
{
    return NamedTag(pObject, guid, u"PRS_SOURCE_FOLDER", PT_BINARY, pTag);
}

HRESULT GetPRS_SEARCH_KEY(IUnknown* pObject, const GUID& guid, ULONG* pTag)
{
    return NamedTag(pObject, guid, u"PRS_SEARCH_KEY", PT_BINARY, pTag);
}

HRESULT GetPRS_FOLDER_KEY(IUnknown* pObject, const GUID& guid, ULONG* pTag)
{
    return NamedTag(pObject, guid, u"PRS_FOLDER_KEY", PT_BINARY, pTag);
}

HRESULT GetPRS_ORIGINAL_KEY(IUnknown* pObject, const GUID& guid, ULONG* pTag)
{
    return NamedTag(pObject, guid, u"PRS_ORIGINAL_KEY", PT_BINARY, pTag);
}
