/*
 * Runs the host's script commands that inspect and drive windows. Execute splits each line into
 * words with Split, picks the command by its first word and resolves WINDOW arguments with
 * FindByPath: first an exact top-level title, then a parent path and a child title. Tree and list
 * commands search the window and its descendants for the first control of that class and read it
 * through its messages. Every result and every error goes to the stream as one line. Screenshots
 * and waits go through handlers the host sets; a wait without a handler pumps the thread's own
 * message loop.
 */
#include "host/WindowCommands.h"

#include "base/AnswerQueue.h"
#include "base/ListView.h"
#include "base/TreeItem.h"
#include "base/DialogItems.h"
#include "base/MessageLoop.h"
#include "base/Window.h"
#include "host/MessageNames.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

namespace host {

namespace {

// The words of a line; a word in double quotes may hold spaces.
std::vector<std::string> Split(const std::string& line)
{
    // For example, settext Main 1001 "a b" gives four words: settext, Main, 1001 and a b. An
    // unclosed quote takes the rest of the line, a quote inside a word stays literal, and "" gives
    // an empty word.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        if (line[at] == '"') {
            const std::size_t end = line.find('"', at + 1);
            words.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
            at = end == std::string::npos ? line.size() : end + 1;
        } else {
            const std::size_t end = line.find_first_of(" \t", at);
            words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? line.size() : end;
        }
    }
    return words;
}

// The rest of the line after `count` words (quotes kept as typed, outer ones removed).
std::string RestAfter(const std::string& line, std::size_t count)
{
    // Words are skipped the same way Split finds them. For settext Main 1001 a "b" c the rest is a
    // "b" c; only a pair of quotes around the whole rest is removed, so "a b" gives a b.
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return "";
        if (line[at] == '"') {
            const std::size_t end = line.find('"', at + 1);
            at = end == std::string::npos ? line.size() : end + 1;
        } else {
            at = line.find_first_of(" \t", at);
            if (at == std::string::npos)
                return "";
        }
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos)
        return "";
    std::string rest = line.substr(at);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}

// A control id: decimal, or hexadecimal with 0x; the whole word.
bool ParseId(const std::string& text, int& id)
{
    // The 0x prefix counts only when a digit can follow, so "0x" alone is parsed as decimal and
    // fails at the x. from_chars takes no sign, and anything over 0xFFFF fails because ids are
    // 16-bit: "0x3E9" gives 1001, while "65536" fails.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (ec != std::errc() || end != last || first == last || value > 0xFFFF)
        return false;
    id = static_cast<int>(value);
    return true;
}

// A message parameter: a decimal number (negative too) or 0x and hexadecimal digits.
std::optional<LONG_PTR> ParseParameter(const std::string& text)
{
    // Hexadecimal is read unsigned and cast, so on a 64-bit build 0xFFFFFFFFFFFFFFFF gives -1.
    // Decimal accepts "-1", but from_chars rejects "+1".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    if (hex) {
        ULONG_PTR value = 0;
        const auto [end, ec] = std::from_chars(first, last, value, 16);
        if (ec != std::errc() || end != last || first == last)
            return std::nullopt;
        return static_cast<LONG_PTR>(value);
    }
    LONG_PTR value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

std::string Text(HWND hwnd)
{
    // One extra byte leaves room for the terminator; the string is then cut to the count actually
    // copied.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string ClassOf(HWND hwnd)
{
    char name[256] = "";
    // A window class name has at most 256 characters, so the buffer always fits it.
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

HWND FindChildByTitle(HWND parent, const std::string& title)
{
    // Only direct children are searched, and the first whose title matches exactly, of any class,
    // is taken.
    return FindWindowExA(parent, nullptr, nullptr, title.c_str());
}

// The window itself or its first descendant (depth first) of the class.
HWND FindControl(HWND window, const std::string& className)
{
    if (platform::WindowClassName(window) == className)
        return window;
    for (HWND child : platform::ChildWindows(window))
        if (const HWND found = FindControl(child, className))
            return found;
    return nullptr;
}

std::string TreeText(HWND tree, HTREEITEM item)
{
    char text[512] = "";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

UINT TreeState(HWND tree, HTREEITEM item)
{
    TVITEMA tv{};
    tv.mask = TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = ~0U;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return tv.state;
}

HTREEITEM TreeNext(HWND tree, UINT relation, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The loaded items below `first` and its siblings, with their paths, boxes and states.
void PrintTree(HWND tree, HTREEITEM first, const std::string& path, std::ostream& out)
{
    // The selected item is fetched once per level and compared with each item to mark it.
    const HTREEITEM selected = TreeNext(tree, TVGN_CARET, nullptr);
    for (HTREEITEM item = first; item; item = TreeNext(tree, TVGN_NEXT, item)) {
        const std::string name = path.empty() ? TreeText(tree, item) : path + "/" + TreeText(tree, item);
        const UINT state = TreeState(tree, item);
        // The state image index sits in bits 12 to 15, so a state of 0x2000 prints box 2; in a
        // check-box tree 1 is unchecked and 2 is checked.
        out << "item \"" << name << "\" box " << ((state & TVIS_STATEIMAGEMASK) >> 12);
        if (state & TVIS_EXPANDED)
            out << " expanded";
        if (item == selected)
            out << " selected";
        out << "\n";
        // Only children already inserted are listed, so a collapsed item whose children load on
        // expansion shows none.
        PrintTree(tree, TreeNext(tree, TVGN_CHILD, item), name, out);
    }
}

std::string ListText(HWND list, int row, int column)
{
    char text[1024] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The list view copies at most 1023 characters of the cell into the buffer.
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

} // namespace

bool WindowCommands::Handles(const std::string& command)
{
    // Execute returns without output for any command not in this list.
    return command == "windows" || command == "click-item" || command == "settext" || command == "answer" ||
           command == "screenshot" || command == "wait" || command == "send" || command == "tree" ||
           command == "tree-toggle" || command == "rows";
}

HWND WindowCommands::FindByPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // The whole path is tried first as a top-level title, so a title containing '/' still matches.
    // Otherwise "A/B/C" resolves "A/B" the same way and looks for a child titled C.
    if (const HWND whole = FindWindowA(nullptr, path.c_str()))
        return whole;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    const HWND parent = FindByPath(path.substr(0, slash));
    return parent ? FindChildByTitle(parent, path.substr(slash + 1)) : nullptr;
}

void WindowCommands::Execute(const std::string& line, std::ostream& out)
{
    const std::vector<std::string> w = Split(line);
    if (w.empty())
        return;
    const std::string& cmd = w[0];
    // error returns void, so each return error(...) writes the line and ends the command.
    auto error = [&](const std::string& text) { out << "error: " << text << "\n"; };

    if (cmd == "windows") {
        if (w.size() != 1)
            return error("windows takes nothing");
        const HWND foreground = GetForegroundWindow();
        for (HWND hwnd : platform::TopLevelWindows()) {
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            GetWindowPlacement(hwnd, &placement);
            out << "window \"" << Text(hwnd) << "\" class \"" << ClassOf(hwnd) << "\" "
                << (IsWindowVisible(hwnd) ? "shown" : "hidden");
            // Minimized is checked before the placement, whose showCmd reports maximized.
            if (IsIconic(hwnd))
                out << " minimized";
            else if (placement.showCmd == SW_SHOWMAXIMIZED)
                out << " maximized";
            if (!IsWindowEnabled(hwnd))
                out << " disabled";
            if (hwnd == foreground)
                out << " foreground";
            out << "\n";
        }
        return;
    }
    if (cmd == "click-item" || cmd == "settext") {
        const bool click = cmd == "click-item";
        int id = 0;
        // click-item takes exactly three words. settext needs at least three, and with exactly
        // three it types an empty text. The size checks come first, so w[2] exists before ParseId
        // reads it.
        if ((click && w.size() != 3) || (!click && w.size() < 3) || !ParseId(w[2], id))
            return error(click ? "click-item needs WINDOW ID" : "settext needs WINDOW ID TEXT");
        const HWND window = FindByPath(w[1]);
        if (!window)
            return error("no window \"" + w[1] + "\"");
        const HWND item = GetDlgItem(window, id);
        if (!item)
            return error("the window \"" + w[1] + "\" has no control " + w[2]);
        // A disabled control is refused, since a user could not press or type into it either.
        if (!IsWindowEnabled(item))
            return error("the control " + w[2] + " is disabled");
        if (click) {
            // The text is read before the click, because the click may close the dialog and
            // destroy the control.
            out << "click-item " << id << " \"" << Text(item) << "\"\n";
            SendMessageA(item, BM_CLICK, 0, 0);
        } else {
            // The text comes from the raw line, so runs of spaces and inner quotes are kept.
            platform::TypeDialogItemText(item, RestAfter(line, 3));
            out << "settext " << id << " \"" << Text(item) << "\"\n";
        }
        return;
    }
    if (cmd == "tree" || cmd == "tree-toggle") {
        const bool toggle = cmd == "tree-toggle";
        if ((toggle && w.size() != 3) || (!toggle && w.size() != 2))
            return error(toggle ? "tree-toggle needs WINDOW PATH" : "tree needs WINDOW");
        const HWND window = FindByPath(w[1]);
        if (!window)
            return error("no window \"" + w[1] + "\"");
        const HWND tree = FindControl(window, "SysTreeView32");
        if (!tree)
            return error("the window \"" + w[1] + "\" has no tree");
        if (!toggle)
            return PrintTree(tree, TreeNext(tree, TVGN_ROOT, nullptr), "", out);
        // As the user does: open each item on the way, select the last one and press the space bar.
        HTREEITEM item = nullptr;
        std::string walked;
        // Each part's parent is expanded before its children are searched, so children inserted on
        // expansion are found. "Store/Folder" walks Store and then Folder; a trailing slash adds
        // an empty part that must match an untitled item.
        for (std::size_t at = 0; at <= w[2].size();) {
            const std::size_t slash = std::min(w[2].find('/', at), w[2].size());
            const std::string part = w[2].substr(at, slash - at);
            if (item)
                SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
            HTREEITEM child = item ? TreeNext(tree, TVGN_CHILD, item) : TreeNext(tree, TVGN_ROOT, nullptr);
            while (child && TreeText(tree, child) != part)
                child = TreeNext(tree, TVGN_NEXT, child);
            walked += (walked.empty() ? "" : "/") + part;
            if (!child)
                return error("the tree has no item \"" + walked + "\"");
            item = child;
            at = slash + 1;
        }
        // TVM_SELECTITEM answers FALSE when the tree does not take the selection.
        if (!SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)))
            return error("the item \"" + w[2] + "\" cannot be selected");
        // In a check-box tree, the space bar on the selected item toggles its box, which is read
        // back afterwards.
        SendMessageA(tree, WM_KEYDOWN, VK_SPACE, 0);
        out << "tree-toggle \"" << w[2] << "\" box " << ((TreeState(tree, item) & TVIS_STATEIMAGEMASK) >> 12) << "\n";
        return;
    }
    if (cmd == "rows") {
        if (w.size() != 2)
            return error("rows needs WINDOW");
        const HWND window = FindByPath(w[1]);
        if (!window)
            return error("no window \"" + w[1] + "\"");
        const HWND list = FindControl(window, "SysListView32");
        if (!list)
            return error("the window \"" + w[1] + "\" has no list");
        // The columns in the header's order.
        int columns = 0;
        // c has no mask bits, so nothing is copied; the count grows until the message fails past
        // the last column.
        for (LVCOLUMNA c{}; SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(&c));)
            ++columns;
        std::vector<int> order(static_cast<std::size_t>(columns));
        // The order array maps each display position to a column index; if the message fails, the
        // columns are taken in index order.
        if (!SendMessageA(list, LVM_GETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data())))
            for (int i = 0; i < columns; ++i)
                order[static_cast<std::size_t>(i)] = i;
        out << "columns";
        for (int column : order) {
            char text[256] = "";
            LVCOLUMNA c{};
            c.mask = LVCF_TEXT;
            c.pszText = text;
            c.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
            out << " \"" << text << "\"";
        }
        out << "\n";
        // Rows are numbered from 1 in the output, while the messages take 0-based indexes.
        const auto count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            out << "row " << row + 1;
            for (int column : order)
                out << " \"" << ListText(list, row, column) << "\"";
            if (SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED)
                out << " selected";
            out << "\n";
        }
        out << "rows " << count << "\n";
        return;
    }
    if (cmd == "send") {
        // Four words send an lParam of 0; five words parse it too. Any unparsed part leaves an
        // empty optional, which the single check below reports.
        const std::optional<UINT> message = w.size() == 4 || w.size() == 5 ? ParseMessage(w[2]) : std::nullopt;
        std::optional<LONG_PTR> wParam, lParam = LONG_PTR{0};
        if (message) {
            wParam = ParseParameter(w[3]);
            if (w.size() == 5)
                lParam = ParseParameter(w[4]);
        }
        if (!message || !wParam || !lParam)
            return error("send needs WINDOW MSG WPARAM [LPARAM] (MSG a number or a WM_ name, the others numbers)");
        const HWND window = FindByPath(w[1]);
        if (!window)
            return error("no window \"" + w[1] + "\"");
        // The message is sent synchronously, so the window's answer is printed as the result.
        const LRESULT result = SendMessageA(window, *message, static_cast<WPARAM>(*wParam), *lParam);
        out << "send " << MessageName(*message) << " result " << result << "\n";
        return;
    }
    if (cmd == "answer") {
        std::string problem;
        const std::string text = RestAfter(line, 1);
        // PushAnswer checks the text and fills in the problem when it refuses it.
        if (!platform::PushAnswer(text, &problem))
            return error("answer: " + problem);
        out << "answer queued: " << text << "\n";
        return;
    }
    if (cmd == "screenshot") {
        if (w.size() != 3)
            return error("screenshot needs WINDOW NAME");
        const HWND window = FindByPath(w[1]);
        if (!window)
            return error("no window \"" + w[1] + "\"");
        // The window is checked before the handler, so a missing window is reported even without a
        // screenshot handler.
        if (!m_screenshot)
            return error("screenshots need the host with windows");
        std::string problem;
        const std::string file = m_screenshot(window, w[2], problem);
        if (file.empty())
            return error("screenshot: " + problem);
        out << "screenshot " << file << "\n";
        return;
    }
    if (cmd == "wait") {
        double seconds = -1;
        if (w.size() == 2) {
            // "1.5" reads as 1.5 seconds; anything not wholly a number leaves -1, which is refused
            // below.
            const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), seconds);
            if (ec != std::errc() || end != w[1].data() + w[1].size())
                seconds = -1;
        }
        // Written as a negation so that a NaN, which fails both comparisons, is refused as well.
        if (!(seconds >= 0 && seconds <= 3600))
            return error("wait needs SECONDS (0 to 3600)");
        // Rounded to whole milliseconds: 1.5 seconds gives 1500 ms, and 0.0004 seconds gives 0.
        const auto duration = std::chrono::milliseconds(std::llround(seconds * 1000));
        if (m_wait) {
            m_wait(duration);
        } else {
            // Headless: the thread's own loop, for that long of real time (its timers count
            // whole milliseconds of the tick count, so the wait goes on until the time is up).
            auto& loop = platform::MessageLoop::Current();
            const auto deadline = std::chrono::steady_clock::now() + duration;
            for (;;) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero())
                    break;
                bool fired = false;
                // Each pass arms a one-shot timer for what is left, rounded up, and loops again if
                // it fires before the deadline.
                const UINT_PTR timer =
                    loop.StartTimer(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()),
                                    [&fired] { fired = true; }, platform::MessageLoop::TimerRepeat::Once);
                // When RunUntil returns false, the timer is stopped and the wait ends before the
                // deadline.
                if (!loop.RunUntil([&fired] { return fired; })) {
                    loop.StopTimer(timer);
                    break;
                }
            }
        }
        // The argument is echoed as typed rather than as the rounded duration.
        out << "waited " << w[1] << "\n";
        return;
    }
}

} // namespace host
