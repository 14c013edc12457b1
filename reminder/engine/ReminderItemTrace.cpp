#include "ReminderItemTrace.h"

#include "MapiBuffer.h"

#include <utility>

namespace {

thread_local const CReminderItemScope* t_innermost = nullptr;
thread_local const std::string* t_innermostName = nullptr;

std::string Hex(const SBinary& bin)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (ULONG i = 0; i < bin.cb; ++i) {
        text += digits[bin.lpb[i] >> 4];
        text += digits[bin.lpb[i] & 0xF];
    }
    return text;
}

} // namespace

std::string ReminderItemName(IMAPIProp* item)
{
    if (!item)
        return "unnamed item";
    CMapiBuffer<SPropValue> value;
    if (SUCCEEDED(HrGetOneProp(item, PR_SUBJECT_A, value.put())) && value->Value.lpszA && *value->Value.lpszA)
        return std::string("item \"") + value->Value.lpszA + "\"";
    value.Free();
    if (SUCCEEDED(HrGetOneProp(item, PR_ENTRYID, value.put())) && value->Value.bin.cb)
        return "item " + Hex(value->Value.bin);
    return "unnamed item";
}

CReminderItemScope::CReminderItemScope(IMAPIProp* item) : CReminderItemScope(Named{}, ReminderItemName(item))
{
}

CReminderItemScope::CReminderItemScope(std::string_view subject)
    : CReminderItemScope(Named{}, "item \"" + std::string(subject) + "\"")
{
}

CReminderItemScope::CReminderItemScope(const SBinary& entryId) : CReminderItemScope(Named{}, "item " + Hex(entryId))
{
}

CReminderItemScope::CReminderItemScope(Named, std::string name) : m_name(std::move(name)), m_outer(t_innermost)
{
    t_innermost = this;
    t_innermostName = &m_name;
}

CReminderItemScope::~CReminderItemScope()
{
    t_innermost = m_outer;
    t_innermostName = m_outer ? &m_outer->m_name : nullptr;
}

std::string CurrentReminderItem()
{
    return t_innermostName ? *t_innermostName : std::string("unknown item");
}
