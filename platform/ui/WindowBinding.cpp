#include "ui/WindowBinding.h"

#include <wx/toplevel.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::ui {

namespace {

// Bindings of the GUI thread, by handle and by frame.
struct Bindings {
    std::map<HWND, std::weak_ptr<WindowBinding>> byHandle;
    std::map<const wxTopLevelWindow*, std::weak_ptr<WindowBinding>> byFrame;
};

Bindings& All()
{
    static Bindings bindings;
    return bindings;
}

RECT ScreenRect(const wxTopLevelWindow* frame)
{
    const wxRect r = frame->GetScreenRect();
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window manager's frame around a shown window, as the manager announces it on the window:
// none before it has framed the window.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

GdkWindow* X11Window(const wxTopLevelWindow* frame)
{
    GtkWidget* widget = frame->GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    return window && GDK_IS_X11_WINDOW(window) ? window : nullptr;
}

// A property of `count` 32-bit items of the given type, or nothing when the window lacks it.
std::optional<std::vector<long>> Property32(Display* display, ::Window window, const char* name, Atom type,
                                            unsigned long count)
{
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False, type, &actual,
                                      &format, &items, &after, &data);
    std::optional<std::vector<long>> values;
    if (rc == Success && data && format == 32 && items == count) {
        const auto* first = reinterpret_cast<const long*>(data);
        values.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::optional<FrameExtents> ManagerFrame(GdkWindow* window)
{
    const auto values =
        Property32(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

// Whether a window manager runs on the window's screen (it frames the windows it shows).
bool HasWindowManager(GdkWindow* window)
{
    Display* display = GDK_WINDOW_XDISPLAY(window);
    return Property32(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).has_value();
}

// How long a window that is shown waits for the window manager to say how large its frame is.
constexpr auto kFrameWait = std::chrono::milliseconds(500);

// How long after it shows a window is held to the rectangle the program gave it.
constexpr auto kSettleTime = std::chrono::seconds(2);
// The most a window manager's frame adds to a window's width or height.
constexpr int kMostFrame = 100;

// Whether `shown` is `wanted` at the same corner, grown by no more than a window manager's frame.
bool GrownByFrame(const RECT& shown, const RECT& wanted)
{
    const int wider = (shown.right - shown.left) - (wanted.right - wanted.left);
    const int taller = (shown.bottom - shown.top) - (wanted.bottom - wanted.top);
    return shown.left == wanted.left && shown.top == wanted.top && wider >= 0 && taller >= 0 && wider <= kMostFrame &&
           taller <= kMostFrame;
}

} // namespace

WindowBinding::WindowBinding(wxTopLevelWindow* frame) : m_frame(frame) {}

WindowBinding::~WindowBinding()
{
    All().byHandle.erase(m_hwnd);
    All().byFrame.erase(m_frame);
}

std::shared_ptr<WindowBinding> WindowBinding::Attach(wxTopLevelWindow* frame, const std::string& className,
                                                     WindowProcedure procedure)
{
    if (!frame)
        return nullptr;
    std::shared_ptr<WindowBinding> binding(new WindowBinding(frame));
    if (!procedure)
        procedure = [frame](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_CLOSE) {
                frame->Close();
                return 0;
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        };
    const DWORD style = WS_OVERLAPPEDWINDOW | (frame->IsShown() ? WS_VISIBLE : 0);
    binding->m_hwnd = CreateMessageWindow(className, frame->GetTitle().utf8_string(), std::move(procedure), nullptr,
                                          nullptr, style);
    if (!binding->m_hwnd)
        return nullptr;
    All().byHandle[binding->m_hwnd] = binding;
    All().byFrame[frame] = binding;
    binding->Bind();
    return binding;
}

std::shared_ptr<WindowBinding> WindowBinding::AttachTo(wxTopLevelWindow* frame, HWND window)
{
    if (!frame || !IsWindow(window))
        return nullptr;
    std::shared_ptr<WindowBinding> binding(new WindowBinding(frame));
    binding->m_hwnd = window;
    binding->m_ownsWindow = false;
    All().byHandle[window] = binding;
    All().byFrame[frame] = binding;
    binding->Bind();
    return binding;
}

std::shared_ptr<WindowBinding> WindowBinding::Of(HWND hwnd)
{
    const auto it = All().byHandle.find(hwnd);
    return it == All().byHandle.end() ? nullptr : it->second.lock();
}

std::shared_ptr<WindowBinding> WindowBinding::Of(const wxTopLevelWindow* frame)
{
    const auto it = All().byFrame.find(frame);
    return it == All().byFrame.end() ? nullptr : it->second.lock();
}

wxTopLevelWindow* WindowBinding::FrameOf(HWND hwnd)
{
    for (int depth = 0; hwnd && depth < 100; ++depth, hwnd = GetParent(hwnd))
        if (const auto binding = Of(hwnd))
            return binding->Frame();
    return nullptr;
}

void WindowBinding::Bind()
{
    ReportBounds();
    m_maximized = m_frame->IsMaximized();
    // The frame and the binding hold each other only weakly: each ends the other.
    std::weak_ptr<WindowBinding> weak = shared_from_this();
    m_frame->Bind(wxEVT_ACTIVATE, [weak](wxActivateEvent& event) {
        if (const auto self = weak.lock(); self && !self->m_applying)
            ReportWindowActivated(self->m_hwnd, event.GetActive());
        event.Skip();
    });
    m_frame->Bind(wxEVT_ICONIZE, [weak](wxIconizeEvent& event) {
        // A window manager drops the icon state of a window that is hidden: that is no restore by
        // the user, and the window stays minimised until it is shown again.
        if (const auto self = weak.lock(); self && !self->m_applying && self->m_frame && self->m_frame->IsShown())
            ReportWindowMinimized(self->m_hwnd, event.IsIconized());
        event.Skip();
    });
    m_frame->Bind(wxEVT_SHOW, [weak](wxShowEvent& event) {
        if (const auto self = weak.lock()) {
            if (event.IsShown()) {
                self->m_shownOnce = true;
                if (self->m_wanted)
                    self->m_wantedUntil = std::chrono::steady_clock::now() + kSettleTime;
            }
            if (!self->m_applying)
                ReportWindowShown(self->m_hwnd, event.IsShown());
        }
        event.Skip();
    });
    auto bounds = [weak](wxEvent& event) {
        // The window manager may still move a frame whose destruction has begun.
        if (const auto self = weak.lock(); self && self->m_frame && !self->m_applying) {
            self->KeepWantedBounds();
            const bool maximized = self->m_frame->IsMaximized();
            if (maximized != self->m_maximized) {
                self->m_maximized = maximized;
                ReportWindowMaximized(self->m_hwnd, maximized);
            }
            self->ReportBounds();
        }
        event.Skip();
    };
    m_frame->Bind(wxEVT_SIZE, [bounds](wxSizeEvent& event) { bounds(event); });
    m_frame->Bind(wxEVT_MOVE, [bounds](wxMoveEvent& event) { bounds(event); });
    m_frame->Bind(wxEVT_DESTROY, [weak](wxWindowDestroyEvent& event) {
        if (const auto self = weak.lock(); self && event.GetEventObject() == self->m_frame)
            self->FrameGone();
        event.Skip();
    });
    BindWindowView(m_hwnd, shared_from_this());
}

void WindowBinding::ReportBounds()
{
    if (!m_frame || m_frame->IsIconized() || m_frame->IsMaximized())
        return;
    const auto bounds = KnownBounds();
    if (bounds)
        ReportWindowBounds(m_hwnd, *bounds);
}

std::optional<RECT> WindowBinding::KnownBounds() const
{
    // Before the window first shows, the toolkit's rectangle is the one the program asked for. A
    // window that was shown and is hidden now (in the tray) keeps its rectangle: what the toolkit
    // makes of the window manager letting go of it is no change of the user's.
    const RECT toolkit = ScreenRect(m_frame);
    if (!m_frame->IsShown())
        return m_shownOnce ? std::nullopt : std::optional<RECT>(toolkit);
    // With no window manager the toolkit's rectangle is the one shown.
    GdkWindow* window = X11Window(m_frame);
    if (!window || !HasWindowManager(window))
        return toolkit;
    // A shown window is framed by the window manager, and the toolkit learns the frame's size
    // only some time after the manager has placed the window: until then its rectangle is the
    // frame's corner with the inside's size. The rectangle is the inside and the frame as the
    // manager gives them; before the manager has framed the window it is not known at all.
    const auto extents = ManagerFrame(window);
    if (!extents)
        return std::nullopt;
    // The inside as the display has it (the toolkit's own idea of it may be ahead of the display).
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &root, &x, &y, &width, &height, &border,
                      &depth))
        return std::nullopt;
    const RECT shown{toolkit.left, toolkit.top, toolkit.left + static_cast<int>(width) + extents->left + extents->right,
                     toolkit.top + static_cast<int>(height) + extents->top + extents->bottom};
    // While the window settles at the rectangle the program gave, the frame's growth around it
    // is put back (KeepWantedBounds): the rectangle stays the one given.
    if (m_wanted && std::chrono::steady_clock::now() <= m_wantedUntil && GrownByFrame(shown, *m_wanted))
        return *m_wanted;
    return shown;
}

void WindowBinding::AwaitManagerFrame()
{
    // A window that is closed at once after showing still saves a rectangle with the manager's
    // frame: the manager frames a window within moments of its showing, so it is toolkit now.
    GdkWindow* window = X11Window(m_frame);
    if (!window || !HasWindowManager(window))
        return;
    XSync(GDK_WINDOW_XDISPLAY(window), False);
    const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
    while (!ManagerFrame(window) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void WindowBinding::Apply(const WindowViewState& state)
{
    if (!m_frame || m_applying)
        return;
    m_applying = true;
    const wxString title = wxString::FromUTF8(state.text);
    if (m_frame->GetTitle() != title)
        m_frame->SetTitle(title);
    if (m_frame->IsEnabled() != state.enabled)
        m_frame->Enable(state.enabled);
    const RECT& r = state.normal;
    if (!state.minimized && !state.maximized && r.right > r.left && r.bottom > r.top) {
        const RECT now = ScreenRect(m_frame);
        if (!SameRect(now, r))
            m_frame->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (!m_frame->IsShown() || !SameRect(now, r)) {
            m_wanted = r;
            m_wantedUntil = std::chrono::steady_clock::now() + kSettleTime;
            m_wantedTries = 0;
        }
    }
    if (m_frame->IsMaximized() != state.maximized && !state.minimized)
        m_frame->Maximize(state.maximized);
    m_maximized = state.maximized;
    // The toolkit remembers that a window was an icon when it was hidden and shows it as one
    // again: a window that is to come back restored is told so first.
    if (m_frame->IsIconized() != state.minimized || (state.visible && !state.minimized && !m_frame->IsShown()))
        m_frame->Iconize(state.minimized);
    const bool showing = state.visible && !m_frame->IsShown();
    if (m_frame->IsShown() != state.visible)
        m_frame->Show(state.visible);
    m_applying = false;
    if (showing)
        m_shownOnce = true;
    if (showing && !state.minimized && !state.maximized) {
        AwaitManagerFrame();
        ReportBounds();
    }
}

void WindowBinding::KeepWantedBounds()
{
    // The toolkit learns the size of the window manager's frame only once the window shows:
    // a rectangle applied before that becomes the inside, and the window grows by the frame at
    // every start. While the window settles it is put back to the rectangle the program gave.
    if (!m_wanted)
        return;
    if (std::chrono::steady_clock::now() > m_wantedUntil || m_wantedTries >= 5 || m_frame->IsIconized() ||
        m_frame->IsMaximized()) {
        m_wanted.reset();
        return;
    }
    // Only the frame's growth where the window stands is put back: a move or a smaller size is
    // the user's.
    const RECT now = ScreenRect(m_frame);
    if (!m_frame->IsShown() || SameRect(now, *m_wanted) || !GrownByFrame(now, *m_wanted))
        return;
    ++m_wantedTries;
    std::weak_ptr<WindowBinding> weak = shared_from_this();
    m_frame->CallAfter([weak] {
        const auto self = weak.lock();
        if (!self || !self->m_frame || !self->m_wanted || SameRect(ScreenRect(self->m_frame), *self->m_wanted))
            return;
        const RECT r = *self->m_wanted;
        self->m_frame->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    });
}

void WindowBinding::Raise()
{
    if (!m_frame)
        return;
    if (!m_frame->IsShown())
        return;
    m_frame->Raise();
    m_frame->SetFocus();
}

void WindowBinding::WindowDestroyed()
{
    // The program destroyed the window: the frame goes too.
    wxTopLevelWindow* frame = m_frame;
    m_frame = nullptr;
    All().byFrame.erase(frame);
    if (frame && !frame->IsBeingDeleted())
        frame->Destroy();
}

void WindowBinding::FrameGone()
{
    wxTopLevelWindow* frame = m_frame;
    m_frame = nullptr;
    All().byFrame.erase(frame);
    const auto keep = shared_from_this();
    if (!m_ownsWindow)
        BindWindowView(m_hwnd, nullptr); // the window stays its maker's, without a view
    else if (IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
}

} // namespace platform::ui
