/*
 * Reads a message into a form in which two messages, even from different stores, compare by the
 * defaulted equality: its properties, one map per recipient row and one map per attachment. Each
 * kept property becomes a key, built from its type and either its id or, for a named property, its
 * GUID, kind and name, mapped to the bytes of its value. Read fills the three members in that
 * order, and ReadProps does the per-property work for all of them. Any part that cannot be read or
 * turned into bytes makes Read return false, and Same then reports the messages as different.
 */
#include "MessageContent.h"

#include "com/ComPtr.h"
#include "mapi/Mapi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Deleter for unique_ptr, so buffers allocated by MAPI are freed on every return path, including
// the early failure returns.
struct MapiFree {
    void operator()(void* p) const { MAPIFreeBuffer(p); }
};

// The store's own bookkeeping of a message: kept by each store for itself, never copied.
const ULONG kMessageSkipped[] = {PR_ENTRYID,          PR_STORE_ENTRYID,   PR_STORE_RECORD_KEY, PR_OBJECT_TYPE,
                                 PR_MAPPING_SIGNATURE, PR_PARENT_ENTRYID,  PR_INSTANCE_KEY,     PR_ACCESS,
                                 PR_ACCESS_LEVEL,      PR_MESSAGE_SIZE,    PR_HASATTACH,        PR_CREATION_TIME,
                                 PR_LAST_MODIFICATION_TIME, PR_RECORD_KEY};
// ReadProps matches these by property id alone, so the type in each tag does not matter.
const ULONG kRecipientSkipped[] = {PR_ROWID, PR_INSTANCE_KEY};
const ULONG kAttachmentSkipped[] = {PR_ATTACH_NUM, PR_ATTACH_SIZE, PR_OBJECT_TYPE, PR_ACCESS,
                                    PR_ACCESS_LEVEL, PR_INSTANCE_KEY, PR_RECORD_KEY, PR_ENTRYID};

// Appends the raw bytes with no length and no terminator.
void Append(std::string& out, const void* data, std::size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

// Copies the object representation as it is, so the same value read by the same process always
// gives the same bytes.
template <typename T>
void AppendValue(std::string& out, const T& value)
{
    Append(out, &value, sizeof value);
}

// No count prefix is needed: every element has the same size, so the byte length alone fixes the
// number of elements.
template <typename T>
void AppendArray(std::string& out, const T* values, ULONG count)
{
    Append(out, values, count * sizeof(T));
}

// The text's UTF-16 code units; none for a null pointer.
std::u16string_view Text(LPCWSTR text)
{
    // The view ends at the first zero code unit.
    return text ? std::u16string_view(reinterpret_cast<const char16_t*>(text)) : std::u16string_view();
}

void AppendText(std::string& out, std::u16string_view text)
{
    Append(out, text.data(), text.size() * sizeof(char16_t));
}

// The pairing properties of every profile and the mark of its copies: bookkeeping, not content.
bool IsPairingName(const MAPINAMEID& name)
{
    // Matched by name alone, whatever GUID the name carries. A property named by number never
    // matches.
    if (name.ulKind != MNID_STRING)
        return false;
    const std::u16string_view text = Text(name.Kind.lpwstrName);
    return text == u"PRS_SEARCH_KEY" || text == u"PRS_FOLDER_KEY" || text == u"PRS_LAST_SYNC" ||
           text == u"PRS_ORIGINAL_KEY";
}

// The value's bytes; false for a type not compared here.
bool ValueBytes(const SPropValue& v, std::string& out)
{
    // Fixed-size values are appended raw and single strings without a terminator, since the whole
    // value is the string. Multi-valued strings and binaries put a length before each element, so
    // {"ab","c"} gives the size 2, "ab", the size 1, "c", which differs from {"a","bc"}.
    switch (PROP_TYPE(v.ulPropTag)) {
    case PT_I2:
        AppendValue(out, v.Value.i);
        return true;
    case PT_LONG:
        AppendValue(out, v.Value.l);
        return true;
    case PT_BOOLEAN:
        // Any nonzero value becomes 1, so two true values from different stores compare equal.
        AppendValue(out, static_cast<unsigned short>(v.Value.b != 0));
        return true;
    case PT_R4:
        AppendValue(out, v.Value.flt);
        return true;
    case PT_DOUBLE:
    case PT_APPTIME:
        AppendValue(out, v.Value.dbl);
        return true;
    case PT_I8:
    case PT_CURRENCY:
        AppendValue(out, v.Value.li);
        return true;
    case PT_SYSTIME:
        AppendValue(out, v.Value.ft);
        return true;
    case PT_CLSID:
        // A GUID value with no GUID behind it cannot be compared, so the message is not either.
        if (!v.Value.lpguid)
            return false;
        AppendValue(out, *v.Value.lpguid);
        return true;
    case PT_STRING8:
        // A null string gives the same empty bytes as "".
        if (v.Value.lpszA)
            out += v.Value.lpszA;
        return true;
    case PT_UNICODE:
        AppendText(out, Text(v.Value.lpszW));
        return true;
    case PT_BINARY:
        Append(out, v.Value.bin.lpb, v.Value.bin.cb);
        return true;
    case PT_MV_I2:
        AppendArray(out, v.Value.MVi.lpi, v.Value.MVi.cValues);
        return true;
    case PT_MV_LONG:
        AppendArray(out, v.Value.MVl.lpl, v.Value.MVl.cValues);
        return true;
    case PT_MV_I8:
        AppendArray(out, v.Value.MVli.lpli, v.Value.MVli.cValues);
        return true;
    case PT_MV_SYSTIME:
        AppendArray(out, v.Value.MVft.lpft, v.Value.MVft.cValues);
        return true;
    case PT_MV_CLSID:
        AppendArray(out, v.Value.MVguid.lpguid, v.Value.MVguid.cValues);
        return true;
    case PT_MV_BINARY:
        for (ULONG i = 0; i < v.Value.MVbin.cValues; ++i) {
            AppendValue(out, v.Value.MVbin.lpbin[i].cb);
            Append(out, v.Value.MVbin.lpbin[i].lpb, v.Value.MVbin.lpbin[i].cb);
        }
        return true;
    case PT_MV_STRING8:
        for (ULONG i = 0; i < v.Value.MVszA.cValues; ++i) {
            const std::string_view text(v.Value.MVszA.lppszA[i] ? v.Value.MVszA.lppszA[i] : "");
            AppendValue(out, text.size());
            out += text;
        }
        return true;
    case PT_MV_UNICODE:
        for (ULONG i = 0; i < v.Value.MVszW.cValues; ++i) {
            const std::u16string_view text = Text(v.Value.MVszW.lppszW[i]);
            AppendValue(out, text.size());
            AppendText(out, text);
        }
        return true;
    // Any other type makes the caller give up on the whole message.
    default:
        return false;
    }
}

} // namespace

// Fills out from scratch. Values of error, object or null type carry nothing comparable and are
// skipped, as are the ids in skipped. Ids below 0x8000 are keyed by type and id directly. Ids of
// 0x8000 and above are collected and resolved to names with one GetNamesFromIDs call on pNames,
// because only the name stays the same between stores. Pairing names are dropped only after that
// lookup.
bool MessageContent::ReadProps(IMAPIProp* pNames, ULONG count, const SPropValue* values, const ULONG* skipped,
                               std::size_t nSkipped, Props& out)
{
    out.clear();
    std::vector<std::pair<ULONG, std::string>> named; // (index in values, value bytes)
    for (ULONG i = 0; i < count; ++i) {
        const SPropValue& v = values[i];
        const ULONG type = PROP_TYPE(v.ulPropTag);
        // PT_ERROR covers a property that could not be read, so it is not compared.
        if (type == PT_ERROR || type == PT_OBJECT || type == PT_NULL)
            continue;
        if (std::find_if(skipped, skipped + nSkipped, [&](ULONG t) { return PROP_ID(t) == PROP_ID(v.ulPropTag); }) !=
            skipped + nSkipped)
            continue;
        std::string value;
        if (!ValueBytes(v, value))
            return false;
        std::string key;
        AppendValue(key, type);
        if (PROP_ID(v.ulPropTag) < 0x8000) {
            AppendValue(key, PROP_ID(v.ulPropTag));
            out.emplace(std::move(key), std::move(value));
        } else {
            named.emplace_back(i, std::move(value));
        }
    }
    if (named.empty())
        return true;
    // Another store gives a name another id: named properties go by their names.
    std::vector<ULONG> tagData(1 + named.size());
    tagData[0] = static_cast<ULONG>(named.size());
    for (std::size_t k = 0; k < named.size(); ++k)
        tagData[1 + k] = values[named[k].first].ulPropTag;
    LPSPropTagArray tags = reinterpret_cast<LPSPropTagArray>(tagData.data());
    ULONG nNames = 0;
    LPMAPINAMEID* names = nullptr;
    const HRESULT hr = pNames->GetNamesFromIDs(&tags, nullptr, 0, &nNames, &names);
    std::unique_ptr<void, MapiFree> hold(names);
    // Exactly one name is needed for each tag asked for, or the keys would be paired with the
    // wrong values.
    if (FAILED(hr) || !names || nNames != named.size())
        return false;
    for (std::size_t k = 0; k < named.size(); ++k) {
        const MAPINAMEID* name = names[k];
        if (!name || !name->lpguid)
            return false;
        if (IsPairingName(*name))
            continue;
        std::string key;
        AppendValue(key, PROP_TYPE(values[named[k].first].ulPropTag));
        AppendValue(key, *name->lpguid);
        AppendValue(key, name->ulKind);
        if (name->ulKind == MNID_ID) {
            AppendValue(key, name->Kind.lID);
        } else {
            AppendText(key, Text(name->Kind.lpwstrName));
        }
        out.emplace(std::move(key), std::move(named[k].second));
    }
    return true;
}

// Every column of every row is read, so a difference in any column makes the messages unequal.
// Rows keep the table's order, and out[r] holds row r. The message resolves the named columns.
bool MessageContent::ReadRows(IMessage* pMsg, IMAPITable* pTable, const ULONG* skipped, std::size_t nSkipped,
                              std::vector<Props>& out)
{
    LPSPropTagArray all = nullptr;
    if (FAILED(pTable->QueryColumns(TBL_ALL_COLUMNS, &all)))
        return false;
    std::unique_ptr<SPropTagArray, MapiFree> columns(all);
    LPSRowSet set = nullptr;
    if (FAILED(HrQueryAllRows(pTable, columns.get(), nullptr, nullptr, 0, &set)))
        return false;
    std::unique_ptr<SRowSet, decltype(&FreeProws)> rows(set, &FreeProws);
    out.resize(rows->cRows);
    for (ULONG r = 0; r < rows->cRows; ++r)
        if (!ReadProps(pMsg, rows->aRow[r].cValues, rows->aRow[r].lpProps, skipped, nSkipped, out[r]))
            return false;
    return true;
}

bool MessageContent::Read(IMessage* pMsg)
{
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // A null tag array asks for every property, as Unicode strings.
    if (FAILED(pMsg->GetProps(nullptr, MAPI_UNICODE, &count, &values)))
        return false;
    std::unique_ptr<SPropValue, MapiFree> hold(values);
    if (!ReadProps(pMsg, count, values, kMessageSkipped, std::size(kMessageSkipped), m_props))
        return false;

    ComPtr<IMAPITable> table;
    if (FAILED(pMsg->GetRecipientTable(MAPI_UNICODE, table.put())) ||
        !ReadRows(pMsg, table.get(), kRecipientSkipped, std::size(kRecipientSkipped), m_recipients))
        return false;

    // Attachments in their order, each read whole: a table may hold less than the attachment.
    table.Release();
    SizedSPropTagArray(2, columns) = {2, {PR_ATTACH_NUM, PR_ATTACH_METHOD}};
    LPSRowSet set = nullptr;
    if (FAILED(pMsg->GetAttachmentTable(0, table.put())) ||
        FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0, &set)))
        return false;
    std::unique_ptr<SRowSet, decltype(&FreeProws)> rows(set, &FreeProws);
    m_attachments.resize(rows->cRows);
    for (ULONG r = 0; r < rows->cRows; ++r) {
        const SRow& row = rows->aRow[r];
        // Without the attachment number in the first column, the attachment cannot be opened.
        if (row.cValues < 2 || row.lpProps[0].ulPropTag != PR_ATTACH_NUM)
            return false;
        // An embedded message or object is a whole other object: not compared, never equal.
        if (row.lpProps[1].ulPropTag == PR_ATTACH_METHOD && row.lpProps[1].Value.ul != ATTACH_BY_VALUE &&
            row.lpProps[1].Value.ul != NO_ATTACHMENT)
            return false;
        ComPtr<IAttach> attach;
        // The number from the table selects which attachment to open. Reading the opened
        // attachment gets all its properties, rather than the two columns asked of the table.
        if (FAILED(pMsg->OpenAttach(static_cast<ULONG>(row.lpProps[0].Value.l), nullptr, 0, attach.put())))
            return false;
        ULONG n = 0;
        LPSPropValue props = nullptr;
        if (FAILED(attach->GetProps(nullptr, MAPI_UNICODE, &n, &props)))
            return false;
        std::unique_ptr<SPropValue, MapiFree> held(props);
        if (!ReadProps(pMsg, n, props, kAttachmentSkipped, std::size(kAttachmentSkipped), m_attachments[r]))
            return false;
    }
    return true;
}

// Short-circuits: when pA cannot be read, pB is not opened at all.
bool MessageContent::Same(IMessage* pA, IMessage* pB)
{
    MessageContent a;
    MessageContent b;
    return a.Read(pA) && b.Read(pB) && a == b;
}
