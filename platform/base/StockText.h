// The platform's own words in its windows: the buttons of its message boxes and property sheets,
// the built-in form's labels, pages, buttons and question, a property sheet's empty page. They
// are in the thread's UI language (base/UiLanguage.h): a window never mixes them with another
// language.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class StockWord {
    // Buttons of message boxes and property sheets.
    Ok,
    Cancel,
    Yes,
    No,
    Abort,
    Retry,
    Ignore,
    TryAgain,
    Continue,
    Apply,
    // The built-in form.
    From,
    To,
    Cc,
    Bcc,
    Sent,
    Received,
    Created,
    Modified,
    Subject,
    MessagePage,
    AttachmentsPage, // %1: how many
    PropertiesPage,  // %1: how many
    NameColumn,
    SizeColumn,
    PropertyColumn,
    TagColumn,
    ValueColumn,
    SizeBytes,     // %1: the number
    SizeKilobytes, // %1: the number
    AttachmentNumbered, // %1: its number, for one without a name
    ValueTrue,
    ValueFalse,
    ValueObject,
    ValueError, // %1: the code in hex
    ValueType,  // %1: the type in hex
    Save,
    Send,
    Close,
    NoSubject,
    Message, // a message of no class
    SaveChangesQuestion, // %1: the subject
    ItemNotSaved,
    ItemNotSent,
    ErrorCode, // %1: the code in hex
    // A property sheet's page without a view.
    PageWithoutView,
    Count_
};

// The word in the thread's UI language, with its mnemonic ("&Yes"); English for a language we
// have no words of.
std::string StockText(StockWord word);
// The same with its "%1" replaced by the argument.
std::string StockText(StockWord word, std::string_view argument);

} // namespace platform
