// What a sync run copies of a message, read into a form two messages of different stores can be
// compared in: every property but the store's own bookkeeping and the pairing properties, the
// recipients and the attachments. Named properties go by their names, as a copy maps them.
#pragma once

#include "mapi/MapiX.h"

#include <map>
#include <string>
#include <vector>

class MessageContent {
public:
    // Reads the message; false when any part of it cannot be read or compared (an embedded
    // message, a value of a type not known here): such a message is never taken as equal.
    bool Read(IMessage* pMsg);

    bool operator==(const MessageContent& other) const = default;

    // Whether the two messages hold the same content; false when either cannot be read.
    static bool Same(IMessage* pA, IMessage* pB);

private:
    using Props = std::map<std::string, std::string>; // property name or tag -> value bytes

    static bool ReadProps(IMAPIProp* pNames, ULONG count, const SPropValue* values, const ULONG* skipped,
                          std::size_t nSkipped, Props& out);
    bool ReadRows(IMessage* pMsg, IMAPITable* pTable, const ULONG* skipped, std::size_t nSkipped,
                  std::vector<Props>& out);

    Props m_props;
    std::vector<Props> m_recipients;
    std::vector<Props> m_attachments;
};
