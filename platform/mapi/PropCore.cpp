/*
 * Provides the shared workings of the property methods for objects of this layer, along with
 * helpers that build MAPI-allocated tag and problem arrays. Each Do method takes m_lock. Reads get
 * the object's values through CurrentProps, and writes go to WriteProps or RemoveProps. Results
 * are converted to SPropValue arrays in MAPIAllocateBuffer blocks that the caller frees.
 * m_requested holds the caller's tag list only while DoGetProps runs CurrentProps, which lets an
 * implementation ask Requested or RequestedIds and skip values nobody asked for. Writes pass
 * through LeftOut, which turns bad types and computed properties into problem entries.
 * CopyPropsInto maps named properties by name through MapNamedTags.
 */
#include "mapi/PropObject.h"

#include "mapi/MapiGuids.h"

#include <cstring>

namespace mapi {

// At least one slot is allocated so that an empty list still yields a valid block, while cValues
// keeps the true count. An empty list gives a block with cValues 0.
HRESULT AllocTagArray(const std::vector<ULONG>& tags, LPSPropTagArray* out)
{
    if (!out)
        return MAPI_E_INVALID_PARAMETER;
    void* p = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(tags.size() ? tags.size() : 1)), &p);
    if (FAILED(hr))
        return hr;
    auto* arr = static_cast<LPSPropTagArray>(p);
    arr->cValues = static_cast<ULONG>(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i)
        arr->aulPropTag[i] = tags[i];
    *out = arr;
    return S_OK;
}

// A null out pointer discards the problems and reports success. With no problems, *out stays null
// and nothing is allocated.
HRESULT AllocProblems(const std::vector<SPropProblem>& problems, LPSPropProblemArray* out)
{
    if (!out)
        return S_OK;
    *out = nullptr;
    if (problems.empty())
        return S_OK;
    void* p = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropProblemArray(problems.size())), &p);
    if (FAILED(hr))
        return hr;
    auto* arr = static_cast<LPSPropProblemArray>(p);
    arr->cProblem = static_cast<ULONG>(problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i)
        arr->aProblem[i] = problems[i];
    *out = arr;
    return S_OK;
}

// A null pointer or a zero size gives empty Bytes rather than reading from p.
Bytes ToBytes(const void* p, std::size_t cb)
{
    return p && cb ? Bytes(static_cast<const char*>(p), cb) : Bytes();
}

// Tags match on property identifier alone, so the PT_STRING8 and PT_UNICODE forms of one property
// match each other. A null list matches nothing. CopyPropsInto also uses this to test whether a
// tag is in an include list or a present list.
bool IsExcluded(LPSPropTagArray exclude, ULONG tag)
{
    if (!exclude)
        return false;
    for (ULONG i = 0; i < exclude->cValues; ++i)
        if (PROP_ID(exclude->aulPropTag[i]) == PROP_ID(tag))
            return true;
    return false;
}

// Returns false when no tag list is in force, meaning every property is wanted. That is the case
// outside DoGetProps and when DoGetProps was given null tags.
bool PropCore::RequestedIds(PropIdSet& ids) const
{
    if (!m_requested)
        return false;
    for (ULONG i = 0; i < m_requested->cValues; ++i)
        ids.Add(PROP_ID(m_requested->aulPropTag[i]));
    return true;
}

// With no list in force, every identifier counts as requested.
bool PropCore::Requested(ULONG id) const
{
    if (!m_requested)
        return true;
    for (ULONG i = 0; i < m_requested->cValues; ++i)
        if (PROP_ID(m_requested->aulPropTag[i]) == id)
            return true;
    return false;
}

HRESULT PropCore::DoGetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* values)
{
    if (!count || !values)
        return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *values = nullptr;
    // The lock is held for the whole call, so no other call on this object can observe or replace
    // m_requested while it is set.
    std::lock_guard lock(m_lock);
    PropMap props;
    // m_requested is set just for the CurrentProps call and cleared right after, whether or not
    // CurrentProps failed.
    m_requested = tags;
    HRESULT hr = CurrentProps(props);
    m_requested = nullptr;
    if (FAILED(hr))
        return hr;
    const bool unicode = (flags & MAPI_UNICODE) != 0;
    std::vector<ULONG> wanted;
    // With a tag list, the output follows the caller's order and count exactly, including
    // duplicates and properties the object lacks. Without one, every non-object value is listed
    // under its reported tag, which is narrow for callers that did not ask for Unicode.
    if (tags) {
        wanted.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    } else {
        for (const auto& v : props)
            if (v.type() != PT_OBJECT)
                wanted.push_back(v.ReportedTag(unicode));
    }
    void* block = nullptr;
    // At least one SPropValue is allocated so that an empty answer still returns a block.
    hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (wanted.empty() ? 1 : wanted.size())), &block);
    if (FAILED(hr))
        return hr;
    auto* out = static_cast<LPSPropValue>(block);
    bool missing = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::memset(&out[i], 0, sizeof(SPropValue));
        const ULONG tag = wanted[i];
        const PropValue* v = props.Find(PROP_ID(tag));
        // A PT_UNSPECIFIED request from a caller that did not ask for Unicode gets Unicode text as
        // PT_STRING8. A request that names its type is left to the conversion.
        if (v && PROP_TYPE(tag) == PT_UNSPECIFIED && !unicode && v->type() == PT_UNICODE)
            hr = v->ToSPropValue(CHANGE_PROP_TYPE(tag, PT_STRING8), out[i], block);
        else if (v && v->type() != PT_OBJECT)
            hr = v->ToSPropValue(tag, out[i], block);
        else {
            // A missing property, or an object-typed one, becomes a PT_ERROR entry with
            // MAPI_E_NOT_FOUND in its slot, and the loop goes on.
            out[i].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
            out[i].Value.err = MAPI_E_NOT_FOUND;
            hr = S_OK;
        }
        // Out-of-line parts are allocated with MAPIAllocateMore against block, so freeing block
        // releases everything converted so far.
        if (FAILED(hr)) {
            MAPIFreeBuffer(block);
            return hr;
        }
        // The produced tag is checked rather than the placeholder branch. This also catches the
        // PT_ERROR entry the conversion writes when the requested type does not match the value.
        if (PROP_TYPE(out[i].ulPropTag) == PT_ERROR)
            missing = true;
    }
    *count = static_cast<ULONG>(wanted.size());
    *values = out;
    // The array is returned even when entries are errors. MAPI_W_ERRORS_RETURNED tells the caller
    // to inspect each tag.
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Every value CurrentProps gives is listed, object-typed ones included. Strings are reported
// narrow unless MAPI_UNICODE is set.
HRESULT PropCore::DoGetPropList(ULONG flags, LPSPropTagArray* tags)
{
    if (!tags)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_lock);
    PropMap props;
    HRESULT hr = CurrentProps(props);
    if (FAILED(hr))
        return hr;
    std::vector<ULONG> list;
    for (const auto& v : props)
        list.push_back(v.ReportedTag((flags & MAPI_UNICODE) != 0));
    return AllocTagArray(list, tags);
}

// Returns true when the value at index i must not be written. Problems are recorded for bad types
// and computed properties, while PR_NULL, PT_ERROR values and ignored writes are dropped silently.
// A PT_OBJECT tag yields a MAPI_E_INVALID_TYPE problem at index i.
bool PropCore::LeftOut(ULONG i, ULONG tag, std::vector<SPropProblem>& problems) const
{
    const ULONG type = PROP_TYPE(tag);
    if (PROP_ID(tag) == PROP_ID_NULL || PROP_ID(tag) == PROP_ID_INVALID || type == PT_ERROR ||
        type == PT_UNSPECIFIED || type == PT_OBJECT) {
        // PR_NULL and error values are ignored, as MAPI does
        if (type != PT_ERROR && PROP_ID(tag) != PROP_ID_NULL)
            problems.push_back({i, tag, MAPI_E_INVALID_TYPE});
        return true;
    }
    // An ignored write is skipped without a problem entry, so the caller sees success for it.
    if (IsIgnoredWrite(PROP_ID(tag)))
        return true;
    if (IsComputed(PROP_ID(tag))) {
        problems.push_back({i, tag, MAPI_E_COMPUTED});
        return true;
    }
    return false;
}

HRESULT PropCore::DoSetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems)
{
    if (problems)
        *problems = nullptr;
    if (count && !values)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_lock);
    // Writability is checked under the lock, so no other call on this object can run between the
    // check and the write.
    if (!Writable())
        return MAPI_E_NO_ACCESS;
    std::vector<PropValue> accepted;
    std::vector<SPropProblem> probs;
    for (ULONG i = 0; i < count; ++i) {
        const ULONG tag = values[i].ulPropTag;
        if (LeftOut(i, tag, probs))
            continue;
        PropValue v;
        // A value that cannot be converted is reported with the conversion's own error at its
        // index, and the remaining values are still written.
        HRESULT hr = PropValue::FromSPropValue(values[i], v);
        if (FAILED(hr)) {
            probs.push_back({i, tag, hr});
            continue;
        }
        accepted.push_back(std::move(v));
    }
    // WriteProps receives only the accepted values, and may receive none. If it fails, the
    // collected problems are dropped and its error is returned.
    HRESULT hr = WriteProps(accepted);
    if (FAILED(hr))
        return hr;
    return AllocProblems(probs, problems);
}

// Works like DoSetProps for values already held as PropValue. Problem indexes are positions in
// values, and accepted values are moved out of it.
HRESULT PropCore::SetValues(std::vector<PropValue> values, LPSPropProblemArray* problems)
{
    if (problems)
        *problems = nullptr;
    std::lock_guard lock(m_lock);
    if (!Writable())
        return MAPI_E_NO_ACCESS;
    std::vector<PropValue> accepted;
    std::vector<SPropProblem> probs;
    for (ULONG i = 0; i < values.size(); ++i)
        if (!LeftOut(i, values[i].tag(), probs))
            accepted.push_back(std::move(values[i]));
    HRESULT hr = WriteProps(accepted);
    if (FAILED(hr))
        return hr;
    return AllocProblems(probs, problems);
}

HRESULT PropCore::DoDeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems)
{
    if (problems)
        *problems = nullptr;
    if (!tags)
        return MAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_lock);
    if (!Writable())
        return MAPI_E_NO_ACCESS;
    std::vector<ULONG> ids;
    std::vector<SPropProblem> probs;
    for (ULONG i = 0; i < tags->cValues; ++i) {
        const ULONG id = PROP_ID(tags->aulPropTag[i]);
        // Deleting a computed or ignored property is refused with MAPI_E_COMPUTED, unlike setting
        // one, where an ignored property is dropped silently.
        if (IsComputed(id) || IsIgnoredWrite(id))
            probs.push_back({i, tags->aulPropTag[i], MAPI_E_COMPUTED});
        else
            ids.push_back(id);
    }
    HRESULT hr = RemoveProps(ids);
    if (FAILED(hr))
        return hr;
    return AllocProblems(probs, problems);
}

HRESULT PropCore::CopyPropsInto(IMAPIProp* dest, LPSPropTagArray exclude, LPSPropTagArray include, ULONG flags,
                                LPSPropProblemArray* problems)
{
    if (problems)
        *problems = nullptr;
    // The values are read under the lock, which is released before dest is called, so calls into
    // dest run without this object's lock held.
    PropMap props;
    {
        std::lock_guard lock(m_lock);
        HRESULT hr = CurrentProps(props);
        if (FAILED(hr))
            return hr;
    }
    // Both sides are cast to PropCore so that pointers adjusted by multiple inheritance compare
    // equal. A dest of another kind casts to null and never matches.
    if (static_cast<PropCore*>(this) == dynamic_cast<PropCore*>(dest))
        return MAPI_E_NO_ACCESS; // copying an object onto itself
    std::vector<ULONG> tags;
    for (const auto& v : props) {
        // Object-typed, computed, ignored and excluded properties are skipped. When an include
        // list is given, only identifiers on it go on.
        if (v.type() == PT_OBJECT || IsComputed(v.id()) || IsIgnoredWrite(v.id()) || IsExcluded(exclude, v.tag()))
            continue;
        if (include && !IsExcluded(include, v.tag()))
            continue;
        tags.push_back(v.tag());
    }
    // The destination's tag for each copied property: named properties go by their names,
    // since another store gives the same name another id. 0: cannot be represented there.
    std::vector<ULONG> destTags;
    HRESULT hr = MapNamedTags(dest, tags, destTags);
    if (FAILED(hr))
        return hr;
    // MAPI_NOREPLACE drops any property whose destination identifier dest already lists. If dest
    // cannot list its properties, everything is copied.
    if (flags & MAPI_NOREPLACE) {
        // Keep what the destination has already.
        LPSPropTagArray present = nullptr;
        if (SUCCEEDED(dest->GetPropList(MAPI_UNICODE, &present)) && present) {
            for (ULONG& t : destTags)
                if (t && IsExcluded(present, t))
                    t = 0;
            MAPIFreeBuffer(present);
        }
    }
    std::vector<std::pair<ULONG, ULONG>> copies; // source tag, destination tag
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (destTags[i])
            copies.emplace_back(tags[i], destTags[i]);
    // When nothing is left to copy, the call succeeds and leaves *problems null.
    if (copies.empty())
        return S_OK;
    // Another object of this layer takes PropValues directly. Each value keeps its own type and is
    // retagged to the destination identifier.
    if (auto* target = dynamic_cast<PropCore*>(dest)) {
        // An object of this layer takes the values as they are.
        std::vector<PropValue> values;
        values.reserve(copies.size());
        for (const auto& [from, to] : copies) {
            // Every source tag came from props, so Find locates its value.
            const PropValue* v = props.Find(PROP_ID(from));
            values.push_back(v->Retagged(PROP_TAG(v->type(), PROP_ID(to))));
        }
        return target->SetValues(std::move(values), problems);
    }
    void* block = nullptr;
    hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * copies.size()), &block);
    if (FAILED(hr))
        return hr;
    auto* vals = static_cast<LPSPropValue>(block);
    // The loop stops at the first failed conversion. The tag passed in carries the source type
    // with the destination identifier.
    for (std::size_t i = 0; i < copies.size() && SUCCEEDED(hr); ++i) {
        hr = props.Find(PROP_ID(copies[i].first))->ToSPropValue(copies[i].second, vals[i], block);
        // The conversion tags its output with the value's own identifier, so the destination
        // identifier is put back here, keeping whatever type the conversion produced.
        vals[i].ulPropTag = PROP_TAG(PROP_TYPE(vals[i].ulPropTag), PROP_ID(copies[i].second));
    }
    if (SUCCEEDED(hr))
        hr = dest->SetProps(static_cast<ULONG>(copies.size()), vals, problems);
    // The block and everything chained to it is freed after SetProps returns, so dest must not
    // keep pointers into vals.
    MAPIFreeBuffer(block);
    return hr;
}

// destTags starts as a copy of tags. Only identifiers at or above 0x8000, the named range, are
// remapped: each gets this store's name for it and dest's identifier for that name, created if
// needed, with the source type kept. A remapped tag is set to 0 when the name is unknown, dest
// fails, or dest answers PT_ERROR.
HRESULT PropCore::MapNamedTags(IMAPIProp* dest, const std::vector<ULONG>& tags, std::vector<ULONG>& destTags)
{
    destTags = tags;
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (PROP_ID(tags[i]) >= 0x8000)
            named.push_back(i);
    if (named.empty())
        return S_OK;

    void* block = nullptr;
    HRESULT hr = MAPIAllocateBuffer(CbNewSPropTagArray(named.size()), &block);
    if (FAILED(hr))
        return hr;
    auto* sourceIds = static_cast<LPSPropTagArray>(block);
    sourceIds->cValues = static_cast<ULONG>(named.size());
    for (std::size_t k = 0; k < named.size(); ++k)
        sourceIds->aulPropTag[k] = tags[named[k]];
    ULONG count = 0;
    LPMAPINAMEID* names = nullptr;
    LPSPropTagArray destIds = nullptr;
    // With a tag array passed in, the lookup returns one entry per identifier, with null for
    // unnamed ones. count therefore equals named.size() whenever it succeeds.
    hr = DoGetNamesFromIDs(&sourceIds, nullptr, 0, &count, &names);
    if (SUCCEEDED(hr) && count == named.size()) {
        // Names this store does not know cannot be copied; ask only for the others.
        std::vector<LPMAPINAMEID> known;
        for (ULONG k = 0; k < count; ++k)
            if (names[k])
                known.push_back(names[k]);
        // Only names that exist are sent, so destIds lines up with known and not with named. next
        // advances only past real names: for names [A, null, B], k=0 takes destIds[0], k=1 gets 0,
        // and k=2 takes destIds[1].
        HRESULT mapped = known.empty() ? MAPI_E_NOT_FOUND
                                       : dest->GetIDsFromNames(static_cast<ULONG>(known.size()), known.data(),
                                                               MAPI_CREATE, &destIds);
        std::size_t next = 0;
        for (std::size_t k = 0; k < named.size(); ++k) {
            ULONG& t = destTags[named[k]];
            if (!names[k] || FAILED(mapped) || !destIds) {
                t = 0;
                continue;
            }
            const ULONG id = destIds->aulPropTag[next++];
            t = PROP_TYPE(id) == PT_ERROR ? 0 : PROP_TAG(PROP_TYPE(tags[named[k]]), PROP_ID(id));
        }
        hr = S_OK;
    } else if (SUCCEEDED(hr) || hr == MAPI_E_NO_SUPPORT) {
        for (std::size_t k : named)
            destTags[k] = 0;
        hr = S_OK;
    }
    MAPIFreeBuffer(destIds);
    MAPIFreeBuffer(names);
    MAPIFreeBuffer(sourceIds);
    return hr;
}

namespace {
// A null GUID is not PS_MAPI.
bool IsMapiSet(const GUID* g) { return g && IsEqualGUID(*g, PS_MAPI); }
} // namespace

// Resolves names to identifiers through the store file, and fails with MAPI_E_NO_SUPPORT when
// there is none. With no names, it returns every named identifier of the store as a PT_UNSPECIFIED
// tag.
HRESULT PropCore::DoGetIDsFromNames(ULONG count, LPMAPINAMEID* names, ULONG flags, LPSPropTagArray* tags)
{
    if (!tags || (count && !names))
        return MAPI_E_INVALID_PARAMETER;
    *tags = nullptr;
    StoreFile* file = File();
    if (!file)
        return MAPI_E_NO_SUPPORT;
    std::vector<ULONG> out;
    bool missing = false;
    if (count == 0) {
        // No names: every named property of the store.
        HRESULT hr = file->AllNames(out);
        if (FAILED(hr))
            return hr;
        for (auto& id : out)
            id = PROP_TAG(PT_UNSPECIFIED, id);
        return AllocTagArray(out, tags);
    }
    for (ULONG i = 0; i < count; ++i) {
        const MAPINAMEID* n = names[i];
        ULONG id = 0;
        HRESULT hr = MAPI_E_NOT_FOUND;
        // A malformed entry does not fail the call. It becomes a PT_ERROR slot, just like a name
        // that is not found.
        if (!n || !n->lpguid || (n->ulKind != MNID_ID && n->ulKind != MNID_STRING) ||
            (n->ulKind == MNID_STRING && !n->Kind.lpwstrName)) {
            hr = MAPI_E_INVALID_PARAMETER;
        } else if (IsMapiSet(n->lpguid) && n->ulKind == MNID_ID) {
            // PS_MAPI names are the ordinary property identifiers.
            id = static_cast<ULONG>(n->Kind.lID) & 0xFFFF;
            hr = id < 0x8000 && id != 0 ? S_OK : MAPI_E_NOT_FOUND;
        } else {
            std::u16string name = n->ulKind == MNID_STRING ? std::u16string(n->Kind.lpwstrName) : std::u16string();
            // Other sets are looked up in the store file. With MAPI_CREATE, an unknown name may be
            // given a new identifier.
            hr = file->IdFromName(*n->lpguid, n->ulKind, n->ulKind == MNID_ID ? n->Kind.lID : 0, name,
                                  (flags & MAPI_CREATE) != 0, id);
        }
        // Not-found and invalid entries hold PROP_TAG(PT_ERROR, 0) in their position and turn the
        // result into a warning. Any other failure aborts with no array.
        if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_INVALID_PARAMETER) {
            out.push_back(PROP_TAG(PT_ERROR, 0));
            missing = true;
        } else if (FAILED(hr)) {
            return hr;
        } else {
            out.push_back(PROP_TAG(PT_UNSPECIFIED, id));
        }
    }
    HRESULT hr = AllocTagArray(out, tags);
    if (FAILED(hr))
        return hr;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Maps identifiers to names. When *tags is null, it lists every named identifier of the store,
// optionally only those in set, and returns that list in *tags as well. With a list given, entries
// without a name or outside set come back as null names and raise the warning.
HRESULT PropCore::DoGetNamesFromIDs(LPSPropTagArray* tags, LPGUID set, ULONG, ULONG* count, LPMAPINAMEID** names)
{
    if (!tags || !count || !names)
        return MAPI_E_INVALID_PARAMETER;
    StoreFile* file = File();
    if (!file)
        return MAPI_E_NO_SUPPORT;
    std::vector<ULONG> ids;
    if (*tags) {
        for (ULONG i = 0; i < (*tags)->cValues; ++i)
            ids.push_back(PROP_ID((*tags)->aulPropTag[i]));
    } else {
        HRESULT hr = file->AllNames(ids);
        if (FAILED(hr))
            return hr;
    }
    struct Found {
        bool ok;
        GUID guid;
        ULONG kind;
        LONG lid;
        std::u16string name;
    };
    std::vector<Found> found;
    for (ULONG id : ids) {
        Found f{};
        // An identifier without a name has none; a name that cannot be read is an error.
        const HRESULT named = file->NameFromId(id, f.guid, f.kind, f.lid, f.name);
        // MAPI_E_NOT_FOUND only means the identifier has no name. Any other failure ends the call
        // before anything is allocated.
        if (FAILED(named) && named != MAPI_E_NOT_FOUND)
            return named;
        f.ok = SUCCEEDED(named);
        if (f.ok && set && !IsEqualGUID(*set, f.guid))
            f.ok = false;
        // When listing everything, unnamed or filtered identifiers are left out, so found lines up
        // with the listed tags built below.
        if (!*tags && !f.ok)
            continue;
        found.push_back(std::move(f));
    }
    if (!*tags) {
        std::vector<ULONG> listed;
        for (ULONG id : ids) {
            GUID g;
            ULONG k;
            LONG l;
            std::u16string nm;
            // The second lookup applies the same set filter as the first, which keeps listed in
            // the same order and count as found.
            if (SUCCEEDED(file->NameFromId(id, g, k, l, nm)) && (!set || IsEqualGUID(*set, g)))
                listed.push_back(PROP_TAG(PT_UNSPECIFIED, id));
        }
        HRESULT hr = AllocTagArray(listed, tags);
        if (FAILED(hr))
            return hr;
    }
    void* block = nullptr;
    // At least one pointer slot is allocated so that an empty answer is still a valid block.
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(LPMAPINAMEID) * (found.empty() ? 1 : found.size())),
                                    &block);
    if (FAILED(hr))
        return hr;
    auto* arr = static_cast<LPMAPINAMEID*>(block);
    bool missing = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        arr[i] = nullptr;
        if (!found[i].ok) {
            missing = true;
            continue;
        }
        void* p = nullptr;
        // Each name, its GUID and its string are chained to block, so one MAPIFreeBuffer on the
        // array releases them all.
        MAPIAllocateMore(sizeof(MAPINAMEID), block, &p);
        auto* n = static_cast<LPMAPINAMEID>(p);
        MAPIAllocateMore(sizeof(GUID), block, &p);
        n->lpguid = static_cast<LPGUID>(p);
        *n->lpguid = found[i].guid;
        n->ulKind = found[i].kind;
        if (n->ulKind == MNID_ID) {
            n->Kind.lID = found[i].lid;
        } else {
            // String names are copied with their terminator. A name of 3 units takes 8 bytes.
            MAPIAllocateMore(static_cast<ULONG>((found[i].name.size() + 1) * sizeof(WCHAR)), block, &p);
            n->Kind.lpwstrName = static_cast<LPWSTR>(p);
            std::memcpy(n->Kind.lpwstrName, found[i].name.c_str(), (found[i].name.size() + 1) * sizeof(WCHAR));
        }
        arr[i] = n;
    }
    *count = static_cast<ULONG>(found.size());
    *names = arr;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

} // namespace mapi
