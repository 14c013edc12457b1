/*
 * Draws a size grip and turns a drag on it into a resize of the top-level window that holds it. A
 * left press inside the lower-right triangle records the pointer's screen position and the
 * window's size, then captures the mouse. Each motion sets the new size from those two values, and
 * release or lost capture ends the drag. Place reads the parent's client size when it is called,
 * so the parent has to call it again after each resize of its own.
 */
#include "ui/SizeGripWnd.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

CSizeGripWnd::CSizeGripWnd(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, GripSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC needs this style, and OnPaint clears the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSizeGripWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSizeGripWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSizeGripWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSizeGripWnd::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSizeGripWnd::OnCaptureLost, this);
}

wxSize CSizeGripWnd::GripSize()
{
    const int cx = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    const int cy = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
    // A metric of zero or less falls back to 16 pixels; any other value is raised to at least 12,
    // so a scroll bar width of 8 gives a 12-pixel grip.
    return wxSize(cx > 0 ? std::max(cx, 12) : 16, cy > 0 ? std::max(cy, 12) : 16);
}

void CSizeGripWnd::Place(bool show)
{
    const wxSize client = GetParent()->GetClientSize();
    const wxSize size = GetSize();
    Move(client.x - size.x, client.y - size.y);
    Show(show);
    if (show)
        Raise();
}

bool CSizeGripWnd::InTriangle(const wxPoint& point) const
{
    // For a 16×16 grip, the point (8,8) gives 128+128 = 256 ≥ 256 and is inside, on the diagonal;
    // (2,3) gives 32+48 = 80 and is outside.
    const wxSize size = GetClientSize();
    // Corners bottom-left, bottom-right and top-right: below the diagonal.
    return point.x * size.y + point.y * size.x >= size.x * size.y;
}

void CSizeGripWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark(128, 128, 128);
    // Three pairs of ridges across the lower-right triangle.
    for (int step = 4; step <= std::min(size.x, size.y); step += 4) {
        dc.SetPen(wxPen(dark, 1));
        dc.DrawLine(size.x - step, size.y - 1, size.x - 1, size.y - step);
        dc.SetPen(wxPen(light, 1));
        dc.DrawLine(size.x - step + 1, size.y - 1, size.x - 1, size.y - step + 1);
    }
}

void CSizeGripWnd::OnLeftDown(wxMouseEvent& event)
{
    if (!InTriangle(event.GetPosition())) {
        event.Skip();
        return;
    }
    wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
    // The press on a maximized window is taken but starts no drag.
    if (!top || top->IsMaximized())
        return;
    // Kept in screen coordinates because the grip moves with the window while it grows.
    m_dragStart = ClientToScreen(event.GetPosition());
    m_startSize = top->GetSize();
    m_dragging = true;
    CaptureMouse();
}

void CSizeGripWnd::OnMotion(wxMouseEvent& event)
{
    SetCursor(InTriangle(event.GetPosition()) || m_dragging ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
    if (!m_dragging)
        return;
    wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
    if (!top)
        return;
    const wxPoint now = ClientToScreen(event.GetPosition());
    // A start of 400×300 with the pointer moved by (+30,−20) gives 430×280 before the minimum is
    // applied.
    wxSize size(m_startSize.x + now.x - m_dragStart.x, m_startSize.y + now.y - m_dragStart.y);
    const wxSize minimum = top->GetMinSize();
    size.x = std::max(size.x, minimum.x);
    size.y = std::max(size.y, minimum.y);
    top->SetSize(size);
}

void CSizeGripWnd::OnLeftUp(wxMouseEvent&)
{
    if (m_dragging) {
        m_dragging = false;
        // Capture may already be gone, and releasing it then would be an error.
        if (HasCapture())
            ReleaseMouse();
    }
}

// A lost capture ends the drag without any release event.
void CSizeGripWnd::OnCaptureLost(wxMouseCaptureLostEvent&) { m_dragging = false; }
