// What the toolkit's widgets do not offer through the toolkit itself, set on their GTK widgets:
// column headers of data views in the text colour (the usual theme dims the labels of headers
// that cannot be clicked to sort, so that they read as disabled), header labels that end in "…"
// where they are cut, with their whole text as a tooltip, and scroll bars that stay in sight
// instead of showing only while the pointer is over them.
#pragma once

#include <wx/string.h>

class wxDataViewColumn;
class wxWindow;

namespace platform::ui {

class ToolkitLook {
public:
    // Every data view's column headers in the process take the text colour. Needs the toolkit's
    // display; the first call with one sets the rule, later calls do nothing.
    static void ReadableHeaders();
    // The header of `column` is readable (as above), its label ends in "…" when cut, and its
    // tooltip is `tooltip`.
    static void HeaderLabel(wxDataViewColumn& column, const wxString& tooltip);
    // The window's scroll bars stay in sight while its content is larger than it.
    static void ScrollBarsInSight(wxWindow& window);
};

} // namespace platform::ui
