/*
 * Compiles a caller's SRestriction tree into a tree of Restriction objects and evaluates it
 * against rows held as PropMap. Compile walks the caller's tree recursively, turning each
 * restriction value into a PropValue and refusing kinds it cannot evaluate. Match then walks the
 * compiled tree for each row, and subrestrictions get their rows from the SubObjectRows callback.
 * AddPropIds gathers the property ids a restriction reads, and IsEquality exposes a top-level
 * equality test. All ordered comparisons go through CompareValues and ApplyRelop.
 */
#include "mapi/Restriction.h"

#include "mapi/MapiCodes.h"
#include "mapi/MapiTags.h"

namespace mapi {

namespace {

// Accepts RELOP_LT through RELOP_NE; RELOP_RE and anything above it is refused, which Compile
// reports as MAPI_E_TOO_COMPLEX.
bool ValidRelop(ULONG relop) { return relop <= RELOP_NE; }

// Compares a row value with a restriction value; multi-valued row values match when one of
// their values does.
bool CompareAny(const PropValue& row, const PropValue& value, ULONG relop)
{
    // With equal types the two values are compared whole, so a multi-valued restriction value is
    // compared with a multi-valued row value as one value.
    if (row.type() == value.type())
        return ApplyRelop(relop, CompareValues(row, value));
    // A multi-valued row against a single value: with row PT_MV_LONG {3, 7}, value 5 and RELOP_GT,
    // 3 fails and 7 passes, so the row matches.
    if ((row.type() & MV_FLAG) && (row.type() & ~MV_FLAG) == value.type()) {
        const ULONG base = value.type();
        auto one = [&](PropValue::Data d) {
            // Each element is wrapped under the base type and the row's id so that CompareValues
            // sees two values of one type.
            return ApplyRelop(relop, CompareValues(PropValue(PROP_TAG(base, row.id()), std::move(d)), value));
        };
        if (base == PT_UNICODE) {
            for (const auto& s : row.mvStr())
                if (one(s))
                    return true;
        } else if (base == PT_BINARY || base == PT_CLSID) {
            for (const auto& b : row.mvBin())
                if (one(b))
                    return true;
        } else {
            // Every remaining base type is read through mvNum.
            for (auto n : row.mvNum())
                if (one(n))
                    return true;
        }
    }
    // Values of otherwise different types never match, even under RELOP_NE.
    return false;
}

bool ContentMatch(const PropValue& row, const PropValue& value, ULONG fuzzy)
{
    auto test = [&](auto hay, auto needle) {
        // The low 16 bits choose prefix or substring; any other level, FL_FULLSTRING included,
        // falls through to whole-value equality.
        const ULONG level = fuzzy & 0xFFFF;
        if (level == FL_PREFIX)
            return hay.size() >= needle.size() && hay.compare(0, needle.size(), needle) == 0;
        if (level == FL_SUBSTRING)
            return hay.find(needle) != decltype(hay)::npos;
        return hay == needle;
    };
    // FL_LOOSE is treated like FL_IGNORECASE: both sides are folded, so with FL_PREFIX, row
    // "Hello" and value "he", the folded "hello" starts with "he" and matches.
    const bool ignoreCase = (fuzzy & (FL_IGNORECASE | FL_LOOSE)) != 0;
    auto textTest = [&](const std::u16string& s) {
        return ignoreCase ? test(FoldCase(s), FoldCase(value.str())) : test(s, value.str());
    };
    if (value.type() == PT_UNICODE) {
        if (row.type() == PT_UNICODE)
            return textTest(row.str());
        if (row.type() == PT_MV_UNICODE)
            for (const auto& s : row.mvStr())
                if (textTest(s))
                    return true;
        return false;
    }
    // Binary values are always compared byte for byte, whatever case flags are given.
    if (value.type() == PT_BINARY) {
        if (row.type() == PT_BINARY)
            return test(row.bin(), value.bin());
        if (row.type() == PT_MV_BINARY)
            for (const auto& b : row.mvBin())
                if (test(b, value.bin()))
                    return true;
    }
    return false;
}

} // namespace

// c is a three-way result such as CompareValues gives; an unknown relop matches nothing.
bool ApplyRelop(ULONG relop, int c)
{
    switch (relop) {
    case RELOP_LT:
        return c < 0;
    case RELOP_LE:
        return c <= 0;
    case RELOP_GT:
        return c > 0;
    case RELOP_GE:
        return c >= 0;
    case RELOP_EQ:
        return c == 0;
    case RELOP_NE:
        return c != 0;
    default:
        return false;
    }
}

const PropValue* Restriction::RowValue(const PropMap& row, ULONG tag)
{
    // The row is looked up by id alone, and OfType then checks the type the tag asks for.
    return OfType(row.Find(PROP_ID(tag)), tag);
}

const PropValue* Restriction::OfType(const PropValue* v, ULONG tag)
{
    if (!v || v->type() == PT_ERROR)
        return nullptr;
    const ULONG type = PROP_TYPE(tag);
    // CanonicalTag lets a PT_STRING8 tag match a stored PT_UNICODE value; PT_UNSPECIFIED accepts
    // any type.
    if (type == PT_UNSPECIFIED || PropValue::CanonicalTag(tag) == v->tag())
        return v;
    return nullptr;
}

// out is set only on success; on any failure the partly built tree is dropped and out is left as
// it was.
HRESULT Restriction::Compile(const SRestriction& res, std::unique_ptr<Restriction>& out)
{
    auto r = std::make_unique<Restriction>();
    r->m_rt = res.rt;
    // Compiles one nested restriction recursively and appends it only when that succeeds, so a
    // failing child fails the whole Compile.
    auto child = [&](const SRestriction* c) -> HRESULT {
        if (!c)
            return MAPI_E_INVALID_PARAMETER;
        std::unique_ptr<Restriction> compiled;
        HRESULT hr = Compile(*c, compiled);
        if (SUCCEEDED(hr))
            r->m_children.push_back(std::move(compiled));
        return hr;
    };
    auto value = [&](const SPropValue* v) -> HRESULT {
        if (!v)
            return MAPI_E_INVALID_PARAMETER;
        PropValue pv;
        HRESULT hr = PropValue::FromSPropValue(*v, pv);
        if (SUCCEEDED(hr))
            r->m_value = std::move(pv);
        return hr;
    };
    HRESULT hr = S_OK;
    switch (res.rt) {
    case RES_AND:
    case RES_OR: {
        const ULONG n = res.rt == RES_AND ? res.res.resAnd.cRes : res.res.resOr.cRes;
        const SRestriction* list = res.rt == RES_AND ? res.res.resAnd.lpRes : res.res.resOr.lpRes;
        // A zero count with a null list is accepted: an empty AND matches every row and an empty
        // OR matches none.
        if (n && !list)
            return MAPI_E_INVALID_PARAMETER;
        for (ULONG i = 0; i < n && SUCCEEDED(hr); ++i)
            hr = child(&list[i]);
        break;
    }
    case RES_NOT:
        hr = child(res.res.resNot.lpRes);
        break;
    case RES_CONTENT:
        r->m_tag = res.res.resContent.ulPropTag;
        r->m_fuzzy = res.res.resContent.ulFuzzyLevel;
        hr = value(res.res.resContent.lpProp);
        // Content restrictions are only evaluated for text or binary values.
        if (SUCCEEDED(hr) && r->m_value->type() != PT_UNICODE && r->m_value->type() != PT_BINARY)
            hr = MAPI_E_TOO_COMPLEX;
        break;
    case RES_PROPERTY:
        r->m_tag = res.res.resProperty.ulPropTag;
        r->m_relop = res.res.resProperty.relop;
        if (!ValidRelop(r->m_relop))
            return MAPI_E_TOO_COMPLEX;
        hr = value(res.res.resProperty.lpProp);
        break;
    case RES_COMPAREPROPS:
        r->m_relop = res.res.resCompareProps.relop;
        r->m_tag = res.res.resCompareProps.ulPropTag1;
        r->m_tag2 = res.res.resCompareProps.ulPropTag2;
        if (!ValidRelop(r->m_relop))
            return MAPI_E_TOO_COMPLEX;
        break;
    case RES_BITMASK:
        r->m_relop = res.res.resBitMask.relBMR;
        r->m_tag = res.res.resBitMask.ulPropTag;
        r->m_mask = res.res.resBitMask.ulMask;
        // A bad bitmask relop yields MAPI_E_INVALID_PARAMETER, not MAPI_E_TOO_COMPLEX as for the
        // other relops.
        if (r->m_relop != BMR_EQZ && r->m_relop != BMR_NEZ)
            return MAPI_E_INVALID_PARAMETER;
        break;
    case RES_SIZE:
        r->m_relop = res.res.resSize.relop;
        r->m_tag = res.res.resSize.ulPropTag;
        // m_mask is reused to hold the size limit cb.
        r->m_mask = res.res.resSize.cb;
        if (!ValidRelop(r->m_relop))
            return MAPI_E_TOO_COMPLEX;
        break;
    case RES_EXIST:
        r->m_tag = res.res.resExist.ulPropTag;
        break;
    case RES_SUBRESTRICTION:
        r->m_tag = res.res.resSub.ulSubObject;
        // Only recipient and attachment sub-objects can be searched; Match hands this tag to the
        // row callback.
        if (r->m_tag != PR_MESSAGE_RECIPIENTS && r->m_tag != PR_MESSAGE_ATTACHMENTS)
            return MAPI_E_TOO_COMPLEX;
        hr = child(res.res.resSub.lpRes);
        break;
    case RES_COMMENT:
        // A comment restricts nothing itself; its optional restriction does.
        if (res.res.resComment.lpRes)
            hr = child(res.res.resComment.lpRes);
        break;
    default:
        return MAPI_E_TOO_COMPLEX;
    }
    if (FAILED(hr))
        return hr;
    out = std::move(r);
    return S_OK;
}

void Restriction::AddPropIds(PropIdSet& ids) const
{
    switch (m_rt) {
    case RES_AND:
    case RES_OR:
    case RES_NOT:
    case RES_COMMENT:
        for (const auto& c : m_children)
            c->AddPropIds(ids);
        return;
    // A subrestriction reads sub-object rows, not this row, so it adds no ids.
    case RES_SUBRESTRICTION:
        return;
    case RES_COMPAREPROPS:
        ids.Add(PROP_ID(m_tag2));
        // Both compared properties are added.
        [[fallthrough]];
    default:
        ids.Add(PROP_ID(m_tag));
        return;
    }
}

bool Restriction::IsEquality(ULONG& tag, const PropValue*& value) const
{
    // Only a RES_PROPERTY with RELOP_EQ at this node qualifies; value points into this restriction
    // and stays valid while it lives.
    if (m_rt != RES_PROPERTY || m_relop != RELOP_EQ || !m_value)
        return false;
    tag = m_tag;
    value = &*m_value;
    return true;
}

bool Restriction::Match(const PropMap& row, const SubObjectRows& sub) const
{
    switch (m_rt) {
    case RES_AND:
        for (const auto& c : m_children)
            if (!c->Match(row, sub))
                return false;
        return true;
    case RES_OR:
        for (const auto& c : m_children)
            if (c->Match(row, sub))
                return true;
        return false;
    case RES_NOT:
        // A compiled RES_NOT always has exactly one child, because Compile fails unless that child
        // compiles.
        return !m_children[0]->Match(row, sub);
    case RES_CONTENT: {
        // Unlike RES_COMPAREPROPS, this looks the property up by id without checking the tag's
        // type, so the value's type decides the test.
        const PropValue* v = row.Find(PROP_ID(m_tag));
        return v && v->type() != PT_ERROR && ContentMatch(*v, *m_value, m_fuzzy);
    }
    case RES_PROPERTY: {
        const PropValue* v = row.Find(PROP_ID(m_tag));
        return v && v->type() != PT_ERROR && CompareAny(*v, *m_value, m_relop);
    }
    case RES_COMPAREPROPS: {
        const PropValue* a = RowValue(row, m_tag);
        const PropValue* b = RowValue(row, m_tag2);
        // Both properties must be present and of the same type.
        return a && b && a->type() == b->type() && ApplyRelop(m_relop, CompareValues(*a, *b));
    }
    case RES_BITMASK: {
        const PropValue* v = row.Find(PROP_ID(m_tag));
        if (!v || (v->type() != PT_LONG && v->type() != PT_I2 && v->type() != PT_BOOLEAN && v->type() != PT_I8))
            return false;
        // For example, value 6 with mask 4 gives 4, which is non-zero, so BMR_NEZ matches and
        // BMR_EQZ does not.
        const bool zero = (static_cast<std::uint64_t>(v->num()) & m_mask) == 0;
        return m_relop == BMR_EQZ ? zero : !zero;
    }
    case RES_SIZE: {
        const PropValue* v = row.Find(PROP_ID(m_tag));
        if (!v || v->type() == PT_ERROR)
            return false;
        const ULONG size = v->Size();
        // The size is turned into a three-way result so ApplyRelop can serve: size 10 against cb
        // 20 gives -1, which RELOP_LT accepts.
        return ApplyRelop(m_relop, size < m_mask ? -1 : (size > m_mask ? 1 : 0));
    }
    case RES_EXIST: {
        const PropValue* v = row.Find(PROP_ID(m_tag));
        return v && v->type() != PT_ERROR;
    }
    case RES_SUBRESTRICTION: {
        // Without a callback no sub-object rows exist, so nothing matches.
        if (!sub)
            return false;
        // The same callback is passed down, so nested subrestrictions can look up their own rows.
        for (const auto& r : sub(m_tag))
            if (m_children[0]->Match(r, sub))
                return true;
        return false;
    }
    case RES_COMMENT:
        // A comment without a restriction matches every row.
        return m_children.empty() || m_children[0]->Match(row, sub);
    default:
        return false;
    }
}

} // namespace mapi
