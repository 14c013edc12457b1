// What the toolkit's widgets do not offer through the toolkit: a data view's column headers end
// in "…" where they are cut, show their whole text as a tooltip and take the text colour (the
// usual theme dims them as if disabled); a scrolled window shows its scroll bars all the time
// instead of only while the pointer is over it. Reached through the toolkit's own widget
// library, which the process has loaded already; where that is not there nothing changes.
#pragma once

#include <wx/string.h>

class wxDataViewColumn;
class wxWindow;

namespace WidgetLook {

// The header's label of `column` ends in "…" when cut and has the text colour; its tooltip is
// `tooltip`.
void HeaderLabel(wxDataViewColumn& column, const wxString& tooltip);
// The window's scroll bars stay in sight while its content is larger than it.
void ScrollBarsInSight(wxWindow& window);

} // namespace WidgetLook
