#include "ui/ToolkitTray.h"

#include "ui/ToolkitImages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include <gtk/gtk.h>

#include <wx/bmpbndl.h>
#include <wx/notifmsg.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/taskbar.h>

namespace platform::ui {

namespace {

// How often the display is asked whether a tray came or went.
constexpr int kWatchMilliseconds = 2000;

// An icon for an icon that has no picture: the toolkit needs one.
wxIcon BlankIcon()
{
    wxImage image(16, 16);
    image.InitAlpha();
    std::fill(image.GetAlpha(), image.GetAlpha() + 16 * 16, 0);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

// When the press being handled happened, in milliseconds: the display's time of the event, so
// that the second press of a double-click counts as such however long the program took over
// the first one (bringing a window back); the clock's time when there is no event.
std::uint32_t PressTime()
{
    const guint32 time = gtk_get_current_event_time();
    return time != GDK_CURRENT_TIME ? time : static_cast<std::uint32_t>(wxGetUTCTimeMillis().GetLo());
}

// The toolkit's icon in a desktop tray reports a click as one "activation" (a left button press;
// a double-click is two of them) and the right button as a request for the icon's menu. The
// window gets what a click and a double-click, or a right click, bring it: a double-click in a
// tray does the icon's default command, the right button shows its menu. The second activation
// of a double-click is a click only, or the default command would be undone at once.
void Forward(wxTaskBarIcon* taskBarIcon, HWND window, UINT id)
{
    taskBarIcon->Bind(wxEVT_TASKBAR_MOVE, [window, id](wxTaskBarIconEvent&) { ClickTrayIcon(window, id, WM_MOUSEMOVE); });
    taskBarIcon->Bind(wxEVT_TASKBAR_LEFT_DOWN,
                      [window, id, last = std::make_shared<std::optional<std::uint32_t>>()](wxTaskBarIconEvent&) {
                          int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
                          if (interval <= 0)
                              interval = 500;
                          const std::uint32_t now = PressTime();
                          const bool secondOfDouble =
                              last->has_value() && now - **last < static_cast<std::uint32_t>(interval);
                          if (secondOfDouble)
                              last->reset();
                          else
                              *last = now;
                          ClickTrayIcon(window, id, WM_LBUTTONDOWN);
                          ClickTrayIcon(window, id, WM_LBUTTONUP);
                          if (!secondOfDouble)
                              ClickTrayIcon(window, id, WM_LBUTTONDBLCLK);
                      });
    taskBarIcon->Bind(wxEVT_TASKBAR_CLICK, [window, id](wxTaskBarIconEvent&) {
        ClickTrayIcon(window, id, WM_RBUTTONDOWN);
        ClickTrayIcon(window, id, WM_RBUTTONUP);
    });
}

} // namespace

ToolkitTray::ToolkitTray() : m_available(wxTaskBarIcon::IsAvailable())
{
    m_watch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
    m_watch.Start(kWatchMilliseconds);
}

ToolkitTray::~ToolkitTray()
{
    m_watch.Stop();
    for (auto& [key, icon] : m_icons)
        icon->RemoveIcon();
}

bool ToolkitTray::Available()
{
    return wxTaskBarIcon::IsAvailable();
}

void ToolkitTray::Watch()
{
    const bool available = wxTaskBarIcon::IsAvailable();
    if (available == m_available)
        return;
    m_available = available;
    if (!available) {
        // The tray's icons went with it.
        for (auto& [key, icon] : m_icons)
            icon->RemoveIcon();
        m_icons.clear();
        ForgetTrayIcons();
    } else {
        AnnounceTaskbarCreated();
    }
}

void ToolkitTray::Show(const TrayIcon& icon)
{
    auto& shown = m_icons[{icon.window, icon.id}];
    if (!shown) {
        shown = std::make_unique<wxTaskBarIcon>();
        Forward(shown.get(), icon.window, icon.id);
    }
    if (icon.hidden) {
        shown->RemoveIcon();
        return;
    }
    wxIcon picture = IconOf(icon.icon);
    if (!picture.IsOk())
        picture = BlankIcon();
    shown->SetIcon(wxBitmapBundle(picture), wxString::FromUTF8(icon.tip));
}

void ToolkitTray::Remove(const TrayIcon& icon)
{
    const auto it = m_icons.find({icon.window, icon.id});
    if (it == m_icons.end())
        return;
    it->second->RemoveIcon();
    m_icons.erase(it);
}

void ToolkitTray::Balloon(const TrayIcon& icon)
{
    int flags = wxICON_INFORMATION;
    switch (icon.balloonFlags & 3) {
    case NIIF_WARNING: flags = wxICON_WARNING; break;
    case NIIF_ERROR: flags = wxICON_ERROR; break;
    default: break;
    }
    wxNotificationMessage note(wxString::FromUTF8(icon.balloonTitle), wxString::FromUTF8(icon.balloonText), nullptr,
                               flags);
    // The shell keeps a balloon up for 10 to 30 seconds, whatever the program asks.
    const int seconds = std::clamp(static_cast<int>(icon.balloonTimeout / 1000), 10, 30);
    note.Show(seconds);
}

} // namespace platform::ui
