/*
 * Maps each copy name to its string and property type through one table indexed by the enum value,
 * and turns a list of named properties into typed tags through the object's GetIDsFromNames.
 * ReminderSetFlag reads a reminder flag whether it was stored as a boolean or as a number.
 */
#include "BackFolderItem.h"

#include <vector>

namespace BackFolderItem {

namespace {

struct NameInfo {
    LPCWSTR text;
    ULONG type;
};

// Kept in the order of the Name enum: entry i must describe the name whose value is i, because
// NameOf and TypeOf index by that value.
const NameInfo kNames[] = {
    {u"ItemMessageClass", PT_STRING8}, {u"LVEntryID", PT_BINARY},         {u"LVFolderID", PT_BINARY},
    {u"LVStoreID", PT_BINARY},         {u"FolderName", PT_STRING8},       {u"StoreName", PT_STRING8},
    {u"LumivaneItem", PT_BOOLEAN},     {u"LVRecordKey", PT_BINARY},       {u"LVFolderRecordKey", PT_BINARY},
    {u"LVStoreRecordKey", PT_BINARY},  {u"ReminderMailSent", PT_BOOLEAN},
};

} // namespace

LPCWSTR NameOf(Name name)
{
    // A value past the table, such as 11, gives null instead of reading beyond the array.
    return name < std::size(kNames) ? kNames[name].text : nullptr;
}

ULONG TypeOf(Name name)
{
    return name < std::size(kNames) ? kNames[name].type : PT_UNSPECIFIED;
}

} // namespace BackFolderItem

HRESULT ResolveNamedProps(IMAPIProp* prop, std::span<const NamedProp> props, ULONG flags, LPSPropTagArray* tags)
{
    // *tags is cleared before the remaining argument checks, so a bad prop or an empty list also
    // leaves it null.
    if (!tags)
        return E_INVALIDARG;
    *tags = nullptr;
    if (!prop || props.empty())
        return E_INVALIDARG;
    // ids holds the storage that each names entry points into, so both vectors must live until
    // GetIDsFromNames returns.
    std::vector<MAPINAMEID> ids(props.size());
    std::vector<LPMAPINAMEID> names(props.size());
    for (std::size_t i = 0; i < props.size(); ++i) {
        ids[i].lpguid = const_cast<LPGUID>(props[i].set);
        if (props[i].name) {
            ids[i].ulKind = MNID_STRING;
            ids[i].Kind.lpwstrName = const_cast<LPWSTR>(props[i].name);
        } else {
            ids[i].ulKind = MNID_ID;
            ids[i].Kind.lID = props[i].id;
        }
        names[i] = &ids[i];
    }
    HRESULT hr = prop->GetIDsFromNames(static_cast<ULONG>(names.size()), names.data(), flags, tags);
    if (FAILED(hr))
        return hr;
    // A short or missing array is freed and refused, because the typing loop below reads one tag
    // for each name.
    if (!*tags || (*tags)->cValues < props.size()) {
        MAPIFreeBuffer(*tags);
        *tags = nullptr;
        return E_FAIL;
    }
    for (std::size_t i = 0; i < props.size(); ++i) {
        ULONG& tag = (*tags)->aulPropTag[i];
        // An unresolved name keeps PT_ERROR so the caller can still tell it apart. Every other
        // name gets the requested type, and PT_UNSPECIFIED leaves the stored type to the read.
        if (PROP_TYPE(tag) != PT_ERROR)
            tag = CHANGE_PROP_TYPE(tag, props[i].type);
    }
    return hr;
}

std::optional<bool> ReminderSetFlag(const SPropValue& value)
{
    switch (PROP_TYPE(value.ulPropTag)) {
    case PT_BOOLEAN:
        return value.Value.b != 0;
    case PT_I2:
        return value.Value.i != 0;
    case PT_LONG:
        return value.Value.l != 0;
    case PT_I8:
        return value.Value.li != 0;
    default:
        return std::nullopt;
    }
}
