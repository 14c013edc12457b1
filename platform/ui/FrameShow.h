// The first show of a frame with a menu bar. The toolkit shows a new frame only once the window
// manager has told it the frame's borders, and until then lays the frame out at a size of a
// pixel or two: a menu bar in it is given less room than its titles need, which the widget
// library reports as a critical fault. The bar is therefore attached when the frame is on the
// screen at its real size.
#pragma once

class wxFrame;

namespace platform::ui {

// Shows the frame; a frame shown before, or without a menu bar, is simply shown.
void ShowFrame(wxFrame& frame);

} // namespace platform::ui
