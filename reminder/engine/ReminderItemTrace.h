// The item a reminder operation of this thread works on, so that trace lines about its broken
// reminder properties can name it: by its subject, or by its entry ID (hex) when it has none.
// A scope names the item for the functions it calls (the recurrence entries among them, which
// see only the property values); scopes nest, the innermost names the item.
#pragma once

#include "mapi/Mapi.h"

#include <string>
#include <string_view>

class CReminderItemScope {
public:
    // The item's subject or entry ID, read once.
    explicit CReminderItemScope(IMAPIProp* item);
    // A subject known already.
    explicit CReminderItemScope(std::string_view subject);
    // An item known by its entry ID alone, as a table row gives it.
    explicit CReminderItemScope(const SBinary& entryId);
    ~CReminderItemScope();
    CReminderItemScope(const CReminderItemScope&) = delete;
    CReminderItemScope& operator=(const CReminderItemScope&) = delete;

private:
    struct Named {};
    CReminderItemScope(Named, std::string name);

    std::string m_name;
    const CReminderItemScope* m_outer;
};

// How a trace line names an item: "item \"Subject\"", "item <entry id hex>", or "unnamed item".
std::string ReminderItemName(IMAPIProp* item);
// The item of the innermost scope of this thread, named so; "unknown item" outside every scope.
std::string CurrentReminderItem();
