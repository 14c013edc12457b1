// The platform's own words on the buttons of its message boxes and property sheets, in the
// thread's UI language (base/UiLanguage.h): a window never mixes them with another language.
#pragma once

#include <string>

namespace platform {

enum class StockWord { Ok, Cancel, Yes, No, Abort, Retry, Ignore, TryAgain, Continue, Apply };

// The word in the thread's UI language, with its mnemonic ("&Yes"); English for a language we
// have no words of.
std::string StockText(StockWord word);

} // namespace platform
