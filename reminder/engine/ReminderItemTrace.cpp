/*
 * Names the item a thread is working on, for trace lines, through a stack of scopes linked through
 * each scope's outer pointer. Every constructor builds the name first and then pushes the scope,
 * making it the thread's innermost. The destructor restores the outer scope, so scopes must end in
 * the reverse order of their creation, which automatic variables give.
 */
#include "ReminderItemTrace.h"

#include "MapiBuffer.h"
#include "MapiUtils.h"

#include <utility>

namespace {

thread_local const CReminderItemScope* t_innermost = nullptr;
thread_local const std::string* t_innermostName = nullptr;

} // namespace

// The subject is used if present and non-empty, otherwise the entry ID in hex, otherwise "unnamed
// item".
std::string ReminderItemName(IMAPIProp* item)
{
    if (!item)
        return "unnamed item";
    CMapiBuffer<SPropValue> value;
    if (SUCCEEDED(HrGetOneProp(item, PR_SUBJECT_A, value.put())) && value->Value.lpszA && *value->Value.lpszA)
        return std::string("item \"") + value->Value.lpszA + "\"";
    value.Free();
    if (SUCCEEDED(HrGetOneProp(item, PR_ENTRYID, value.put())) && value->Value.bin.cb)
        return "item " + HexString(value->Value.bin.cb, value->Value.bin.lpb);
    return "unnamed item";
}

CReminderItemScope::CReminderItemScope(IMAPIProp* item) : CReminderItemScope(Named{}, ReminderItemName(item))
{
}

CReminderItemScope::CReminderItemScope(std::string_view subject)
    : CReminderItemScope(Named{}, "item \"" + std::string(subject) + "\"")
{
}

CReminderItemScope::CReminderItemScope(const SBinary& entryId) : CReminderItemScope(Named{}, "item " + HexString(entryId.cb, entryId.lpb))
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
    // The name pointer follows the restored scope; it is null again once the outermost scope ends.
    t_innermostName = m_outer ? &m_outer->m_name : nullptr;
}

std::string CurrentReminderItem()
{
    return t_innermostName ? *t_innermostName : std::string("unknown item");
}
