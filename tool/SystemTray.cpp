/*
 * Keeps one notification-area icon per object, along with a window made by
 * platform::CreateMessageWindow. That window hears the shell's taskbar broadcast, work-area
 * changes and a second start's registered message, and it also gets the icon's callback when the
 * icon has no parent. The flags m_bHidden, m_bRemoved and m_bShowPending record whether the icon
 * is wanted and whether the shell has taken it. Every call other than InstallTrayIcon does nothing
 * until InstallTrayIcon has set m_bEnabled. The static functions hide windows by re-parenting them
 * under one hidden window per process, which all tray objects share and g_nTrays counts.
 */
#include "SystemTray.h"

#include "resource.h"

#include "base/Display.h"
#include "base/Menu.h"
#include "base/Resources.h"
#include "base/Window.h"

#include <algorithm>
#include <cstring>

namespace {

// The process's hidden window that windows in the tray are parented under, made on first use
// and destroyed with the last tray object.
HWND g_hHiddenParent = nullptr;
// Counts live CSystemTray objects: the destructor of the last one destroys the shared hidden
// parent.
int g_nTrays = 0;

// Copies at most size - 1 bytes and always writes the terminator, so size must be at least 1. With
// size 128 and a 200-byte text, 127 bytes are copied and index 127 gets '\0'.
void CopyText(char* target, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

HWND HiddenParent()
{
    // Made again when the handle is null or the window was destroyed elsewhere. Its procedure only
    // forwards to default handling, because the window exists only to own others.
    if (!g_hHiddenParent || !IsWindow(g_hHiddenParent))
        g_hHiddenParent = platform::CreateMessageWindow("OrvintaTrayParent", "", [](HWND hwnd, UINT message,
                                                                                   WPARAM wParam, LPARAM lParam) {
            return DefWindowProcA(hwnd, message, wParam, lParam);
        });
    return g_hHiddenParent;
}

} // namespace

CSystemTray::CSystemTray()
{
    ++g_nTrays;
    // The same string gives the same value in every process, so the shell's broadcast and a second
    // start's message match these ids. A failed registration gives 0, which WindowProc refuses to
    // match.
    m_nTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    m_nActivateInstance = RegisterWindowMessageA(ORVINTA_INSTANCE_NAME);
}

CSystemTray::~CSystemTray()
{
    // The icon is deleted before its callback window goes away.
    DeleteTrayIcon();
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    // Only the last tray object tears down the shared parent; the pointer is cleared so
    // HiddenParent makes a new window later.
    if (--g_nTrays == 0 && g_hHiddenParent) {
        DestroyWindow(g_hHiddenParent);
        g_hHiddenParent = nullptr;
    }
}

bool CSystemTray::InstallTrayIcon(HWND parent, UINT callbackMessage, const std::string& tip, HICON icon, UINT id,
                                  bool hidden, const std::string& balloonText, const std::string& balloonTitle,
                                  DWORD balloonFlags, UINT balloonSeconds)
{
    // Every shell here has a notification area.
    m_bEnabled = true;
    // The window is made once and reused by later installs. The lambda holds this, which is why
    // the destructor destroys the window. On WM_NCDESTROY m_hWnd is cleared, so a destroyed handle
    // is never used and the next install makes a fresh window.
    if (!m_hWnd) {
        m_hWnd = platform::CreateMessageWindow(
            "OrvintaTray", "", [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
                if (message == WM_NCDESTROY) {
                    m_hWnd = nullptr;
                    return DefWindowProcA(hwnd, message, wParam, lParam);
                }
                return WindowProc(hwnd, message, wParam, lParam);
            });
        if (!m_hWnd) {
            m_bEnabled = false;
            return false;
        }
    }

    // Clears every field of a previous install before the new values are set.
    m_tnd = NOTIFYICONDATAA{};
    m_tnd.cbSize = NOTIFYICONDATAA_V2_SIZE;
    m_tnd.hWnd = parent ? parent : m_hWnd;
    m_tnd.uID = id;
    m_tnd.hIcon = icon;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = callbackMessage;
    CopyText(m_tnd.szTip, sizeof m_tnd.szTip, tip);
    if (m_bSupportBalloon && !balloonText.empty()) {
        m_tnd.uFlags |= NIF_INFO;
        CopyText(m_tnd.szInfo, sizeof m_tnd.szInfo, balloonText);
        CopyText(m_tnd.szInfoTitle, sizeof m_tnd.szInfoTitle, balloonTitle);
        // Seconds become milliseconds: the default 10 gives 10000.
        m_tnd.uTimeout = balloonSeconds * 1000;
        m_tnd.dwInfoFlags = balloonFlags;
    }
    // Starting hidden replaces the flags outright, so the add carries only the hidden state.
    if (hidden && m_bSupportBalloon) {
        m_tnd.uFlags = NIF_STATE;
        m_tnd.dwState = NIS_HIDDEN;
        m_tnd.dwStateMask = NIS_HIDDEN;
    }
    // Kept for InstallIconPending, because SetIcon and DeleteTrayIcon overwrite m_tnd.uFlags.
    m_uFlags = m_tnd.uFlags;

    m_bHidden = hidden;
    m_bRemoved = false;
    m_bShowPending = false;
    // A hidden icon without balloon support sends nothing and is not pending. A failed add marks
    // the icon pending.
    if (!hidden || m_bSupportBalloon) {
        // Without a tray the icon stays wanted: a tray that appears announces itself, and the
        // icon is added then.
        m_bShowPending = !Shell_NotifyIconA(NIM_ADD, &m_tnd);
    }
    // A re-add reuses m_uFlags, so the text is cleared to stop the same balloon from showing
    // again.
    m_tnd.szInfo[0] = '\0';
    return true;
}

void CSystemTray::SetIcon(HICON icon)
{
    if (!m_bEnabled)
        return;
    m_tnd.hIcon = icon;
    if (!IsIconShown())
        return; // remembered for when the icon is added
    // Only the picture is sent, so the tip and the other fields stay as they are.
    m_tnd.uFlags = NIF_ICON;
    Shell_NotifyIconA(NIM_MODIFY, &m_tnd);
}

void CSystemTray::DeleteTrayIcon()
{
    // Repeated calls do nothing once the icon is removed.
    if (!m_bEnabled || m_bRemoved)
        return;
    m_tnd.uFlags = 0;
    Shell_NotifyIconA(NIM_DELETE, &m_tnd);
    // The icon is also marked hidden so that InstallIconPending skips it. Only a new
    // InstallTrayIcon clears these flags.
    m_bHidden = m_bRemoved = true;
    m_bShowPending = false;
}

void CSystemTray::InstallIconPending()
{
    if (!m_bEnabled || !m_bShowPending || m_bHidden || m_bRemoved)
        return;
    // Restores the full install flags, which may have been narrowed to NIF_ICON or 0 since.
    m_tnd.uFlags = m_uFlags;
    // An icon the tray still has (a work-area change without a new taskbar) takes the change.
    if (Shell_NotifyIconA(NIM_ADD, &m_tnd) || Shell_NotifyIconA(NIM_MODIFY, &m_tnd))
        m_bShowPending = false;
}

// The new item is stored before the menu is checked, so it stays in effect even when false is
// returned.
bool CSystemTray::ChangeDefaultCommand(UINT item, bool byPosition)
{
    if (m_nDefaultMenuItem == item && m_bDefaultMenuItemByPos == byPosition)
        return true;
    m_nDefaultMenuItem = item;
    m_bDefaultMenuItemByPos = byPosition;
    // The menu resource shares its id with the icon.
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(m_tnd.uID));
    if (!menu)
        return false;
    const bool ok = GetSubMenu(menu, 0) != nullptr;
    DestroyMenu(menu);
    return ok;
}

LRESULT CSystemTray::HandleTrayMessage(WPARAM id, LPARAM mouseMessage)
{
    if (id != m_tnd.uID)
        return 0;
    // Commands go to the explicit target, else to the parent the icon was installed for. When the
    // callback reaches only the hidden window and there is no target, nothing happens and 0 is
    // returned.
    const HWND target = m_hTargetWnd ? m_hTargetWnd : (m_tnd.hWnd != m_hWnd ? m_tnd.hWnd : nullptr);
    if (!target)
        return 0;

    if (mouseMessage == WM_RBUTTONUP) {
        HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(m_tnd.uID));
        if (!menu)
            return 0;
        HMENU sub = GetSubMenu(menu, 0);
        if (!sub) {
            DestroyMenu(menu);
            return 0;
        }
        SetMenuDefaultItem(sub, m_nDefaultMenuItem, m_bDefaultMenuItemByPos ? TRUE : FALSE);
        if (m_onCustomiseMenu)
            m_onCustomiseMenu(sub);
        POINT pos{};
        GetCursorPos(&pos);
        // The owner must be in front before TrackPopupMenu, or the menu stays open when the user
        // clicks elsewhere.
        SetForegroundWindow(target);
        // Without TPM_RETURNCMD the chosen item arrives at the target as WM_COMMAND.
        TrackPopupMenu(sub, TPM_LEFTBUTTON, pos.x, pos.y, 0, target, nullptr);
        // The menu closes properly when the owner gets a message after it.
        PostMessageA(target, WM_NULL, 0, 0);
        DestroyMenu(menu);
        return 1;
    }
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        SetForegroundWindow(target);
        UINT item = m_nDefaultMenuItem;
        // A position is turned into the command id of that item in the first sub-menu. For
        // example, position 0 gives the first item's id.
        if (m_bDefaultMenuItemByPos) {
            HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(m_tnd.uID));
            if (!menu)
                return 0;
            HMENU sub = GetSubMenu(menu, 0);
            item = sub ? GetMenuItemID(sub, static_cast<int>(m_nDefaultMenuItem)) : 0;
            DestroyMenu(menu);
            if (!sub)
                return 0;
        }
        // A high word of 0 in wParam marks the command as coming from a menu.
        PostMessageA(target, WM_COMMAND, item, 0);
        return 1;
    }
    // Other mouse messages for this icon count as handled and do nothing.
    return 1;
}

LRESULT CSystemTray::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // An id whose registration failed is 0, and that must not match message 0.
    if (message == m_nActivateInstance && message != 0) {
        if (m_onActivateInstance)
            m_onActivateInstance(lParam);
        return 0;
    }
    if (message == m_nTaskbarCreated && message != 0) {
        // A new taskbar has no icons: the wanted one goes in again.
        m_bShowPending = !m_bRemoved;
        InstallIconPending();
        return 0;
    }
    if (message == WM_SETTINGCHANGE) {
        if (wParam == SPI_SETWORKAREA) {
            m_bShowPending = !m_bHidden && !m_bRemoved;
            InstallIconPending();
        }
        return 0;
    }
    // Matches only when the icon was installed without a parent, so that its callbacks come here.
    if (message == m_tnd.uCallbackMessage && m_tnd.hWnd == hwnd && message != 0)
        return HandleTrayMessage(wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CSystemTray::SinkToTray(HWND window, bool)
{
    const HWND parent = HiddenParent();
    if (!window || !parent)
        return;
    // The window is re-parented first and then hidden. The bool argument is not used.
    SetParent(window, parent);
    ShowWindow(window, SW_HIDE);
}

void CSystemTray::RiseFromTray(HWND window, bool)
{
    if (!window)
        return;
    // A null parent puts the window back on the desktop.
    SetParent(window, nullptr);
    // A window minimised before it went into the tray comes back restored in one step: shown
    // minimised and restored at once, a window manager may still be placing it as an icon when
    // the restore comes, and it stays an icon.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    if (g_hHiddenParent && IsWindow(g_hHiddenParent))
        SetForegroundWindow(g_hHiddenParent);
    SetForegroundWindow(window);
}

bool CSystemTray::IsInTray(HWND window)
{
    // Once the shared parent is destroyed and cleared, no window counts as in the tray.
    return window && g_hHiddenParent && GetParent(window) == g_hHiddenParent;
}
