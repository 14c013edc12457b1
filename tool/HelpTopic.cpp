/*
 * Opens a help context through HtmlHelp. When that fails, it works out which page would hold the
 * topic and tells the user whether the page exists without a viewer or is missing.
 */
#include "HelpTopic.h"

#include "OrvApp.h"
#include "ToolStrings.h"
#include "resource.h"

#include "base/HtmlHelp.h"
#include "base/MessageBox.h"

#include <filesystem>

namespace fs = std::filesystem;

bool ShowHelpTopic(HWND owner, const std::string& helpFile, DWORD context)
{
    if (HtmlHelpA(owner, helpFile.c_str(), HH_HELP_CONTEXT, context))
        return true;
    // The viewer opens the page that exists; when one does, what is missing is a program to show it.
    fs::path book(helpFile);
    // With no argument, replace_extension strips the extension, e.g. ".chm".
    book.replace_extension();
    // The error_code overloads report a path that is missing or unreadable as false instead of
    // throwing.
    std::error_code ec;
    const fs::path page = fs::is_directory(book, ec) ? book / (std::to_string(context) + ".html")
                                                     : fs::path(book.string() + ".html");
    const std::string text = fs::is_regular_file(page, ec) ? FormatResString(IDS_HELP_NO_OPENER, page.string())
                                                           : FormatResString(IDS_HELP_MISSING, page.string());
    const COrvApp* app = COrvApp::Current();
    MessageBoxA(owner, text.c_str(), app ? app->m_strAppName.c_str() : "Orvinta", MB_OK | MB_ICONEXCLAMATION);
    return false;
}
