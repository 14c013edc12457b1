// The add-in in the windowed host on a desktop of its own, driven as a user drives it: real clicks
// and keys through the X server (no script command in between), what the screen shows read from
// its pixels, what the add-in stored read from the registry. The explorer's Tools menu right from
// the start, and the options page's folder tree in Tools > Options and in its zoom dialog.
#include "ChildProcess.h"
#include "DesktopSession.h"
#include "RealInput.h"
#include "ReminderFolderKey.h"
#include "RunChild.h"
#include "ScreenPixels.h"
#include "TempRoot.h"
#include "VirtualDisplay.h"
#include "base/PlatformRoot.h"
#include "host/HostSession.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Screen = ScreenPixels;

// The add-in's menu face (24-bit, bottom-up in its file), magenta where it is transparent.
struct Face {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top-down
};

constexpr std::uint32_t kMagenta = 0xFF00FF;

Face LoadFace(const fs::path& file)
{
    Face face;
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 24)
        return face;
    const std::uint32_t offset = u32(10);
    face.width = static_cast<int>(u32(18));
    face.height = static_cast<int>(u32(22));
    const std::size_t stride = (static_cast<std::size_t>(face.width) * 3 + 3) & ~std::size_t{3};
    if (bytes.size() < offset + stride * static_cast<std::size_t>(face.height))
        return {};
    face.pixels.resize(static_cast<std::size_t>(face.width * face.height));
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x) {
            const std::size_t at =
                offset + stride * static_cast<std::size_t>(face.height - 1 - y) + static_cast<std::size_t>(x) * 3;
            face.pixels[static_cast<std::size_t>(y * face.width + x)] =
                static_cast<std::uint32_t>(bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at]);
        }
    return face;
}

// Where the face shows on the screen, pixel for pixel where it is not transparent.
std::optional<std::pair<int, int>> FindFace(const Screen& screen, const Face& face)
{
    std::vector<std::pair<int, int>> opaque;
    for (int y = 0; y < face.height; ++y)
        for (int x = 0; x < face.width; ++x)
            if (face.pixels[static_cast<std::size_t>(y * face.width + x)] != kMagenta)
                opaque.emplace_back(x, y);
    if (opaque.empty())
        return std::nullopt;
    const auto [fx, fy] = opaque.front();
    const std::uint32_t first = face.pixels[static_cast<std::size_t>(fy * face.width + fx)];
    for (int y = 0; y + face.height <= screen.height; ++y)
        for (int x = 0; x + face.width <= screen.width; ++x) {
            if (screen.at(x + fx, y + fy) != first)
                continue;
            if (std::all_of(opaque.begin(), opaque.end(), [&](const std::pair<int, int>& p) {
                    return screen.at(x + p.first, y + p.second) ==
                           face.pixels[static_cast<std::size_t>(p.second * face.width + p.first)];
                }))
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

// Waits until the screen shows what `find` looks for; its last answer.
template <typename Find>
auto WaitForScreen(const std::string& display, Find find, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto result = find(Screen::Grab(display));
        if (result || std::chrono::steady_clock::now() > end)
            return result;
        std::this_thread::sleep_for(200ms);
    }
}

// The folder tree's check boxes: 12 x 12 squares drawn in the boxes' ink; the inside tells the
// state (white: not a reminder folder, green: a reminder folder, light grey: cannot be one).
constexpr std::uint32_t kInk = 0x2D2D37;
constexpr std::uint32_t kGreyEdge = 0x969696;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x289B46;

struct Box {
    int x = 0; // the middle, on the screen
    int y = 0;
    std::uint32_t inside = 0;
};

// The boxes inside the window's area, top to bottom.
std::vector<Box> FindBoxes(const Screen& screen, const RealInput::Geometry& area)
{
    std::vector<Box> boxes;
    const int right = std::min(screen.width, area.x + area.width) - 12;
    const int bottom = std::min(screen.height, area.y + area.height) - 12;
    for (int y = std::max(0, area.y); y < bottom; ++y)
        for (int x = std::max(0, area.x); x < right; ++x) {
            const std::uint32_t edge = screen.at(x, y);
            if ((edge != kInk && edge != kGreyEdge) || screen.at(x - 1, y) == edge || screen.at(x, y - 1) == edge)
                continue;
            bool square = true;
            for (int i = 0; i < 12 && square; ++i)
                square = screen.at(x + i, y) == edge && screen.at(x, y + i) == edge && screen.at(x + 11, y + i) == edge &&
                         screen.at(x + i, y + 11) == edge;
            if (square && screen.at(x + 12, y) != edge && screen.at(x, y + 12) != edge)
                boxes.push_back({x + 6, y + 6, screen.at(x + 2, y + 2)});
        }
    return boxes;
}

// The darkest pixel (sum of its channels) of a button's label around (x, y): a disabled
// button's label is drawn light.
int Darkest(const Screen& screen, int x, int y)
{
    int darkest = 3 * 255;
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -25; dx <= 25; ++dx) {
            const std::uint32_t p = screen.at(x + dx, y + dy);
            darkest = std::min(darkest, static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)));
        }
    return darkest;
}

// Whether the toolkit's check box around (x, y) is ticked: it is filled with the selection blue.
bool Ticked(const Screen& screen, int x, int y)
{
    int blue = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            if (const std::uint32_t p = screen.at(x + dx, y + dy); static_cast<int>(p & 0xFF) - static_cast<int>(p >> 16 & 0xFF) > 100)
                ++blue;
    return blue > 60;
}

// The entry IDs (hexadecimal) of the folders the add-in has as reminder folders.
std::vector<std::string> MarkedFolders()
{
    std::vector<std::string> marked;
    // Folders\<profile>\<store>\<folder>, with the folder's entry ID.
    std::function<void(const std::string&, int)> walk = [&](const std::string& path, int depth) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        char eid[1024] = {};
        DWORD size = sizeof eid;
        if (depth == 3 && RegQueryValueExA(key, "eid", nullptr, nullptr, reinterpret_cast<BYTE*>(eid), &size) == ERROR_SUCCESS)
            marked.emplace_back(eid);
        std::vector<std::string> subkeys;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            subkeys.emplace_back(name, length);
        }
        RegCloseKey(key);
        for (const std::string& subkey : subkeys)
            walk(path + "\\" + subkey, depth + 1);
    };
    walk("Software\\Halvesta\\Lumivane Add-In\\Folders", 0);
    std::sort(marked.begin(), marked.end());
    return marked;
}

std::string HostOutput(ChildProcess& host)
{
    std::string out;
    for (std::string line = host.readLine(); !line.empty(); line = host.readLine())
        out += line + "\n";
    return out;
}

class HostDesktopEndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!VirtualDisplay::Available() || !DesktopSession::Available(false) || !RealInput::Available())
            GTEST_SKIP() << "Xvfb, the window manager or the input tool is not installed";
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        const auto store = platform::StoresDirectory() / "personal.store";
        ASSERT_EQ(mapi::CreateStoreFile(store, mapi::StoreKind::Personal, u"Personal Folders"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", store), S_OK);
        ASSERT_EQ(RunChild(MAILHOST_PROGRAM, {"--register"}).exitCode, 0);
        const ChildResult installed =
            RunChild(RUNDLL_PROGRAM, {std::string(LUMIVANE_LIBRARY) + ",RunDLLRegisterExtension"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        if (std::string(GetParam()).starts_with("14.")) {
            const ChildResult registered = RunChild(REGSVR_PROGRAM, {LUMIVANE_LIBRARY});
            ASSERT_EQ(registered.exitCode, 0) << registered.err;
        }
        MakeFolders();
        display = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(display->ok()) << display->error();
        desktop = std::make_unique<DesktopSession>(*display, false);
        ASSERT_TRUE(desktop->ok()) << desktop->error();
        input = std::make_unique<RealInput>(display->name());
    }

    // Below the store's top folder: Archive/Old, Projects/Alpha (a reminder folder) and Team.
    void MakeFolders()
    {
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> store;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "personal.store", MDB_WRITE, store.put()), S_OK);
            const host::Binary top = host::GetBinaryProp(store.get(), PR_IPM_SUBTREE_ENTRYID);
            ULONG type = 0;
            ComPtr<IMAPIFolder> parent;
            ASSERT_EQ(store->OpenEntry(static_cast<ULONG>(top.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(top.data())),
                                       nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(parent.put())),
                      S_OK);
            const auto make = [&](IMAPIFolder* in, const char* name) {
                ComPtr<IMAPIFolder> folder;
                EXPECT_EQ(in->CreateFolder(FOLDER_GENERIC, const_cast<char*>(name), nullptr, nullptr, 0, folder.put()), S_OK);
                if (folder)
                    folders[name] = host::HexText(host::GetBinaryProp(folder.get(), PR_ENTRYID));
                return folder;
            };
            const ComPtr<IMAPIFolder> archive = make(parent.get(), "Archive");
            const ComPtr<IMAPIFolder> projects = make(parent.get(), "Projects");
            make(parent.get(), "Team");
            ASSERT_TRUE(archive && projects);
            make(archive.get(), "Old");
            const ComPtr<IMAPIFolder> alpha = make(projects.get(), "Alpha");
            ASSERT_TRUE(alpha);
            MarkReminderFolder("Work", store.get(), alpha.get());
        }
        MAPIUninitialize();
    }

    // The host on the test's desktop, until the script's wait ends or the user closes it.
    std::unique_ptr<ChildProcess> StartHost(int seconds)
    {
        const auto script = root.path() / "script.txt";
        std::ofstream(script) << "wait " << seconds << "\nquit\n";
        auto host = std::make_unique<ChildProcess>(
            MAILHOST_PROGRAM,
            std::vector<std::string>{"--version", GetParam(), "--language", "1033", "--script", script.string()},
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", display->name()},
                {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS)}});
        host->closeInput();
        return host;
    }

    // Opens the explorer's Tools menu as a user does: a click on the menu bar's first menu
    // (File), then the arrow key to the next one.
    void OpenToolsMenu(RealInput::Window explorer)
    {
        ASSERT_TRUE(input->activate(explorer)) << input->error();
        ASSERT_TRUE(input->click(explorer, 16, 12)) << input->error();
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(input->key("Right")) << input->error();
        std::this_thread::sleep_for(500ms);
    }

    TempRoot root;
    // The folders made, by name: their entry IDs.
    std::map<std::string, std::string> folders;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<DesktopSession> desktop;
    std::unique_ptr<RealInput> input;
};

} // namespace

using HostDesktopMenu = HostDesktopEndToEnd;

TEST_P(HostDesktopMenu, FromTheStartTheExplorerShowsWholeFolderNamesAndTheAddinsCommandWithItsFace)
{
    const Face face = LoadFace(fs::path(LUMIVANE_RESOURCES) / "menuface.bmp");
    ASSERT_EQ(face.width, 16);
    auto host = StartHost(60);
    const RealInput::Window explorer = input->waitForTitle("^Inbox - ", 30s);
    ASSERT_NE(explorer, 0ul) << input->error();
    const auto window = input->geometry(explorer);
    ASSERT_TRUE(window);

    // The folder pane, from the window's left edge to the sash (the first mark on its empty
    // bottom row), holds each folder's name whole: no name runs into the sash.
    std::this_thread::sleep_for(1s);
    const Screen start = Screen::Grab(display->name());
    const fs::path artifacts = fs::path(MAILHOST_PROGRAM).parent_path().parent_path() / "artifacts" / "mailhost";
    fs::create_directories(artifacts);
    start.Save((artifacts / "desktop-explorer-12.png").string());
    const int bottom = window->y + window->height - 30;
    int sash = window->x + 1;
    while (sash < window->x + window->width && start.at(sash, bottom) == 0xFFFFFF)
        ++sash;
    ASSERT_LT(sash, window->x + window->width / 2);
    int named = 0;
    std::vector<int> cut;
    for (int y = window->y + 30; y < bottom; ++y) {
        int last = -1;
        for (int x = window->x + 1; x < sash; ++x) {
            const std::uint32_t p = start.at(x, y);
            if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 300)
                last = x;
        }
        if (last < 0)
            continue;
        ++named;
        if (last >= sash - 4)
            cut.push_back(y - window->y);
    }
    EXPECT_EQ(cut, std::vector<int>{}) << "rows whose names run into the sash at " << sash - window->x;
    EXPECT_GT(named, 100) << "the folder pane shows the store's folders";

    // Right after the start, before anything else was done in the window.
    OpenToolsMenu(explorer);
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) { return FindFace(s, face); }, 5s))
        << "the add-in's command shows its face in the Tools menu";
    // Its third command is the add-in's: the add-in's reminders window opens.
    ASSERT_TRUE(input->key("Down Down Down Return")) << input->error();
    const RealInput::Window reminders = input->waitForTitle("^Lumivane Add-In$", 10s);
    EXPECT_NE(reminders, 0ul) << "the add-in's command opens its reminders window";
    if (reminders) {
        ASSERT_TRUE(input->activate(reminders)) << input->error();
        ASSERT_TRUE(input->key("Escape")) << input->error();
        EXPECT_TRUE(input->waitGone(reminders, 10s));
    }
    // And the menu stays so.
    OpenToolsMenu(explorer);
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) { return FindFace(s, face); }, 5s));
    ASSERT_TRUE(input->key("Escape Escape")) << input->error();

    ASSERT_TRUE(input->activate(explorer)) << input->error();
    ASSERT_TRUE(input->key("alt+F4")) << input->error();
    const std::string out = HostOutput(*host);
    EXPECT_EQ(host->wait(), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Version12, HostDesktopMenu, ::testing::Values("12.0.6423.1000"));

using HostDesktopOptions = HostDesktopEndToEnd;

// Tools > Options > the add-in's page: the tree opens with the store open; a click on a folder's
// expander opens it and a click on a box ticks it; in the zoom dialog a double click closes a
// folder, "+" opens it again, Right goes to its first child and the space bar clears that, and a
// click ticks another; the zoom dialog closes by its title bar's close button; OK stores what the
// user did.
TEST_P(HostDesktopOptions, TheFolderTreeOpensAtTheMarkedFoldersAndTakesClicksAndKeysInThePageAndInZoom)
{
    auto host = StartHost(120);
    const RealInput::Window explorer = input->waitForTitle("^Inbox - ", 30s);
    ASSERT_NE(explorer, 0ul) << input->error();
    OpenToolsMenu(explorer);
    // The menu's last command.
    ASSERT_TRUE(input->key("Down Down Down Down Return")) << input->error();
    const RealInput::Window options = input->waitForTitle("^Options$", 10s);
    ASSERT_NE(options, 0ul) << input->error();
    const auto sheet = input->geometry(options);
    ASSERT_TRUE(sheet);
    // The add-in's tab, beside the host's own page.
    ASSERT_TRUE(input->click(options, 163, 24)) << input->error();
    const fs::path artifacts = fs::path(MAILHOST_PROGRAM).parent_path().parent_path() / "artifacts" / "mailhost";
    fs::create_directories(artifacts);
    const std::string picture = "desktop-options-" + std::string(GetParam()).substr(0, 2);

    // Open on the store: its folders show their boxes, Archive's first.
    std::vector<Box> boxes = WaitForScreen(display->name(), [&](const Screen& s) {
        auto found = FindBoxes(s, *sheet);
        return found.size() >= 5 ? std::optional(found) : std::nullopt;
    }).value_or(std::vector<Box>{});
    Screen::Grab(display->name()).Save((artifacts / (picture + "-open.png")).string());
    ASSERT_GE(boxes.size(), 5u) << "the store is shown open (the sheet at " << sheet->x << "," << sheet->y << " "
                                 << sheet->width << "x" << sheet->height << ")";
    const Box archive = boxes[0];
    EXPECT_EQ(archive.inside, kWhite);
    EXPECT_EQ(boxes[1].x, archive.x) << "the store's next folder, Calendar";
    // The page as it opens: nothing changed, so nothing to apply; the window shown on due time,
    // no sound without a sound file.
    const auto okAt = std::make_pair(sheet->x + sheet->width - 232, sheet->y + sheet->height - 26);
    const auto applyAt = std::make_pair(sheet->x + sheet->width - 49, sheet->y + sheet->height - 26);
    {
        const Screen shown = Screen::Grab(display->name());
        EXPECT_LT(Darkest(shown, okAt.first, okAt.second), 250) << "OK is enabled";
        EXPECT_GT(Darkest(shown, applyAt.first, applyAt.second), 300) << "Apply is disabled";
        EXPECT_TRUE(Ticked(shown, sheet->x + 47, sheet->y + 323)) << "\"Show reminder window\" is ticked";
        EXPECT_FALSE(Ticked(shown, sheet->x + 47, sheet->y + 355)) << "\"Play sound\" is not ticked";
    }

    // Archive's expander, left of its box: Old shows below it, indented.
    ASSERT_TRUE(input->click(options, archive.x - 26 - sheet->x, archive.y - sheet->y)) << input->error();
    boxes = WaitForScreen(display->name(), [&](const Screen& s) {
        auto found = FindBoxes(s, *sheet);
        return found.size() >= 2 && found[1].x > found[0].x ? std::optional(found) : std::nullopt;
    }).value_or(std::vector<Box>{});
    ASSERT_GE(boxes.size(), 2u) << "a click on the expander opens Archive";
    const Box old = boxes[1];
    EXPECT_EQ(old.inside, kWhite);
    // A click on Old's box ticks it.
    ASSERT_TRUE(input->click(options, old.x - sheet->x, old.y - sheet->y)) << input->error();
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        const auto found = FindBoxes(s, *sheet);
        return found.size() >= 2 && found[1].inside == kGreen;
    })) << "a click on Old's box ticks it";
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        return Darkest(s, applyAt.first, applyAt.second) < 250;
    })) << "a folder ticked enables Apply";

    // Zoom: the tree in a window of its own, every folder in sight.
    ASSERT_TRUE(input->key("alt+z")) << input->error();
    const RealInput::Window zoom = input->waitForTitle("Zoom$", 10s);
    ASSERT_NE(zoom, 0ul) << input->error();
    const auto zoomed = input->geometry(zoom);
    ASSERT_TRUE(zoomed);
    const auto zoomBoxes = [&](std::size_t count) {
        return WaitForScreen(display->name(), [&](const Screen& s) {
                   auto found = FindBoxes(s, *zoomed);
                   return found.size() == count ? std::optional(found) : std::nullopt;
               }).value_or(std::vector<Box>{});
    };
    // Archive, Old, the store's eleven folders with Projects and Alpha among them, and Team.
    boxes = zoomBoxes(16);
    Screen::Grab(display->name()).Save((artifacts / (picture + "-zoom.png")).string());
    ASSERT_EQ(boxes.size(), 16u);
    const auto indented = [&](const std::vector<Box>& list) {
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].x > list[0].x)
                rows.push_back(i);
        return rows;
    };
    // Old and Alpha, the marked folder the tree opened down to.
    ASSERT_EQ(indented(boxes).size(), 2u);
    const std::size_t alphaRow = indented(boxes)[1];
    EXPECT_EQ(boxes[alphaRow].inside, kGreen);
    const Box projects = boxes[alphaRow - 1];
    const Box team = boxes.back();
    // A double click on Projects' name closes it, "+" opens it again.
    constexpr int kToName = 40;
    ASSERT_TRUE(input->click(zoom, projects.x + kToName - zoomed->x, projects.y - zoomed->y, 1, 2)) << input->error();
    EXPECT_EQ(zoomBoxes(15).size(), 15u) << "a double click closes Projects";
    ASSERT_TRUE(input->key("plus")) << input->error();
    EXPECT_EQ(zoomBoxes(16).size(), 16u) << "\"+\" opens Projects";
    // Right goes to Alpha, the space bar clears it.
    ASSERT_TRUE(input->key("Right")) << input->error();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(input->key("space")) << input->error();
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        const auto found = FindBoxes(s, *zoomed);
        return found.size() == 16 && found[alphaRow].inside == kWhite;
    })) << "the space bar clears Alpha";
    // A click ticks Team.
    ASSERT_TRUE(input->click(zoom, team.x - zoomed->x, team.y - zoomed->y)) << input->error();
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        const auto found = FindBoxes(s, *zoomed);
        return found.size() == 16 && found.back().inside == kGreen;
    })) << "a click on Team's box ticks it";
    // The grip in the bottom-right corner: dragged out, the window grows and the tree with it;
    // dragged back past the first size, the window stops there. First the window goes up by its
    // title bar, to have room below.
    ASSERT_TRUE(input->drag(zoom, zoomed->width / 2, -8, zoomed->width / 2, -8 - zoomed->y + 40)) << input->error();
    std::this_thread::sleep_for(500ms);
    const auto first = input->geometry(zoom);
    ASSERT_TRUE(first);
    ASSERT_LT(first->y, 200) << "the window did not move";
    ASSERT_EQ(first->width, zoomed->width);
    ASSERT_EQ(first->height, zoomed->height);
    // The tree's white inside, seen from the window's right edge along Archive's row and from its
    // bottom edge down the boxes' column.
    const int archiveX = boxes[0].x - zoomed->x + first->x;
    const int archiveY = boxes[0].y - zoomed->y + first->y;
    const auto treeEdges = [&](const Screen& s, const RealInput::Geometry& g) {
        int right = g.x + g.width - 1;
        while (right > g.x && s.at(right, archiveY) != kWhite)
            --right;
        int bottom = g.y + g.height - 1;
        while (bottom > g.y && s.at(archiveX, bottom) != kWhite)
            --bottom;
        return std::make_pair(right, bottom);
    };
    std::pair<int, int> treeBefore;
    ASSERT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        treeBefore = treeEdges(s, *first);
        return treeBefore.second > first->y + first->height / 2;
    })) << "the moved window shows its tree";
    constexpr int kGrowX = 160;
    constexpr int kGrowY = 100;
    ASSERT_TRUE(input->drag(zoom, first->width - 3, first->height - 3, first->width - 3 + kGrowX,
                            first->height - 3 + kGrowY))
        << input->error();
    std::this_thread::sleep_for(500ms);
    const auto grown = input->geometry(zoom);
    ASSERT_TRUE(grown);
    EXPECT_NEAR(grown->width, first->width + kGrowX, 4) << "the grip widens the window";
    EXPECT_NEAR(grown->height, first->height + kGrowY, 4) << "the grip makes the window taller";
    EXPECT_TRUE(WaitForScreen(display->name(), [&](const Screen& s) {
        const auto [right, bottom] = treeEdges(s, *grown);
        return right - treeBefore.first >= kGrowX - 4 && bottom - treeBefore.second >= kGrowY - 4;
    })) << "the tree grows with the window";
    Screen::Grab(display->name()).Save((artifacts / (picture + "-zoom-grown.png")).string());
    ASSERT_TRUE(input->drag(zoom, grown->width - 3, grown->height - 3, grown->width - 3 - 2 * kGrowX,
                            grown->height - 3 - 2 * kGrowY))
        << input->error();
    std::this_thread::sleep_for(500ms);
    const auto shrunk = input->geometry(zoom);
    ASSERT_TRUE(shrunk);
    EXPECT_NEAR(shrunk->width, first->width, 2) << "no narrower than at first";
    EXPECT_NEAR(shrunk->height, first->height, 2) << "no lower than at first";
    ASSERT_TRUE(input->clickCloseBox(zoom)) << input->error();
    EXPECT_TRUE(input->waitGone(zoom, 10s)) << "the close box closes the zoom dialog";

    // OK, at the sheet's bottom right beside Cancel and Apply.
    ASSERT_TRUE(input->activate(options)) << input->error();
    ASSERT_TRUE(input->click(options, okAt.first - sheet->x, okAt.second - sheet->y)) << input->error();
    EXPECT_TRUE(input->waitGone(options, 10s));
    ASSERT_TRUE(input->activate(explorer)) << input->error();
    ASSERT_TRUE(input->key("alt+F4")) << input->error();
    const std::string out = HostOutput(*host);
    EXPECT_EQ(host->wait(), 0) << out;

    std::vector<std::string> expected{folders["Old"], folders["Team"]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(MarkedFolders(), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, HostDesktopOptions, ::testing::Values("12.0.6423.1000", "14.0.4760.1000"));
