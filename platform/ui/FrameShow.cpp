#include "ui/FrameShow.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <gtk/gtk.h>

#include <memory>

namespace platform::ui {

namespace {

// The bar between the show and the frame's arrival on the screen; a frame closed before that
// takes the bar with it.
struct WaitingBar {
    std::unique_ptr<wxMenuBar> bar;
};

} // namespace

void ShowFrame(wxFrame& frame)
{
    GtkWidget* widget = frame.GetHandle();
    if (!frame.GetMenuBar() || frame.IsShown() || (widget && gtk_widget_get_realized(widget))) {
        frame.Show();
        return;
    }
    auto waiting = std::make_shared<WaitingBar>();
    waiting->bar.reset(frame.GetMenuBar());
    // Taken off the frame, not deleted.
    frame.SetMenuBar(nullptr);
    frame.Bind(wxEVT_SHOW, [&frame, waiting](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || !waiting->bar)
            return;
        // A bar set in the meantime is the newer one.
        if (!frame.GetMenuBar())
            frame.SetMenuBar(waiting->bar.release());
        waiting->bar.reset();
    });
    frame.Show();
}

} // namespace platform::ui
