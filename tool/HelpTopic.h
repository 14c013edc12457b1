// Opens a topic of the program's help, and says why where it cannot: the page is missing, or no
// program on this desktop opens it.
#pragma once

#include "base/WinTypes.h"

#include <string>

// `helpFile`: the help file's path ("…/Manual.chm"); its pages are "…/Manual/<context>.html",
// or the single page "…/Manual.html". False when the topic did not open (the box has been shown).
bool ShowHelpTopic(HWND owner, const std::string& helpFile, DWORD context);
