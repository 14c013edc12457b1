// The built-in form's window on a desktop with a window manager, driven by real input: a message
// with more properties than its page has room for, its Properties page chosen by a click on the
// tab and its list's scroll bar, in sight with the pointer elsewhere, dragged to the end until
// the last property shows.
#include "DesktopTestEnvironment.h"
#include "FormTestFixture.h"
#include "RealInput.h"

#include "ui/FormWindow.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowBinding.h"
#include "ui/WindowCapture.h"

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using mapi::BuiltInForm;
using platform::ui::FormWindow;

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

template <class T>
T* Named(wxWindow* window, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, window));
}

wxRect OnScreen(wxWindow* window)
{
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// The point of the tab that shows the page, in the notebook's coordinates.
std::optional<wxPoint> TabOf(wxNotebook* pages, int page)
{
    const int height = pages->GetClientSize().y;
    for (int y = 2; y < std::min(height, pages->FromDIP(60)); y += 3)
        for (int x = 2; x < pages->GetClientSize().x; x += 5)
            if (pages->HitTest(wxPoint(x, y)) == page)
                return wxPoint(x + 5, y + 3);
    return std::nullopt;
}

// The middle of the darkest run down the strip of the screen: a scroll bar's slider on the
// list's light rows; none when the strip is as light as the rows throughout.
std::optional<wxPoint> SliderIn(const wxRect& strip)
{
    Display* display = XOpenDisplay(toolkit_test::DisplayName().c_str());
    if (!display)
        return std::nullopt;
    XImage* image = XGetImage(display, DefaultRootWindow(display), strip.x, strip.y, unsigned(strip.width),
                              unsigned(strip.height), AllPlanes, ZPixmap);
    std::optional<wxPoint> found;
    if (image) {
        int first = -1;
        int lastDark = -1;
        for (int y = 0; y < strip.height; ++y) {
            int dark = 0;
            for (int x = 0; x < strip.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const int sum = int((pixel >> 16) & 0xff) + int((pixel >> 8) & 0xff) + int(pixel & 0xff);
                if (sum < 3 * 200)
                    ++dark;
            }
            if (dark >= 3) {
                if (first < 0)
                    first = y;
                lastDark = y;
            }
        }
        if (first >= 0)
            found = wxPoint(strip.x + strip.width / 2, strip.y + (first + lastDark) / 2);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return found;
}

class FormWindowOnTheDesktop : public formtest::FormFixture {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLKIT();
        FormFixture::SetUp();
        toolkit = std::make_unique<platform::ui::ToolkitPlatform>();
        input = std::make_unique<RealInput>(toolkit_test::DisplayName());
    }

    void TearDown() override
    {
        if (!toolkit)
            return;
        FormFixture::TearDown();
        Settle();
        toolkit.reset();
    }

    // The draft with a dozen more properties of its own: a list longer than the page.
    ComPtr<IMessage> LongDraft(const char* subject)
    {
        auto msg = Draft(subject);
        for (ULONG i = 1; i <= 12; ++i) {
            const std::string value = "extra " + std::to_string(i);
            EXPECT_EQ(formtest::SetText(msg.get(), PROP_TAG(PT_STRING8, 0x6600 + i), value.c_str()), S_OK);
        }
        EXPECT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        return msg;
    }

    // Waits until the toolkit has handled what the input tool sent, and the list drawn it.
    void Wait()
    {
        Settle(30);
    }

    std::unique_ptr<platform::ui::ToolkitPlatform> toolkit;
    std::unique_ptr<RealInput> input;
};

} // namespace

TEST_F(FormWindowOnTheDesktop, TheScrollBarBringsTheLastPropertyIntoSight)
{
    auto msg = LongDraft("Many properties");
    auto form = Open(msg.get());
    ASSERT_TRUE(form);
    auto* window = dynamic_cast<FormWindow*>(platform::ui::WindowBinding::FrameOf(form->Window()));
    ASSERT_NE(window, nullptr);
    // The toolkit maps the window when it runs; the input tool waits without running it.
    Wait();
    const RealInput::Window shown = input->waitForTitle("^Many properties - IPM.Note$");
    ASSERT_NE(shown, 0u) << input->error();
    ASSERT_TRUE(input->activate(shown)) << input->error();
    Wait();

    auto* pages = Named<wxNotebook>(window, "pages");
    auto* properties = Named<wxListCtrl>(window, "properties");
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(properties, nullptr);
    const int last = properties->GetItemCount() - 1;
    ASSERT_GE(last, 20);

    const auto tab = TabOf(pages, 2);
    ASSERT_TRUE(tab);
    const wxPoint tabOnScreen = pages->ClientToScreen(*tab);
    ASSERT_TRUE(input->clickScreen(tabOnScreen.x, tabOnScreen.y)) << input->error();
    Wait();
    ASSERT_EQ(pages->GetSelection(), 2);

    // The list's box lies inside its page: rows past the page's end are scrolled to, not cut off.
    wxWindow* page = pages->GetPage(2);
    const wxRect pageArea = OnScreen(page);
    const wxRect listArea = OnScreen(properties);
    EXPECT_TRUE(pageArea.Contains(listArea)) << "page " << pageArea.x << "," << pageArea.y << " " << pageArea.width
                                             << "x" << pageArea.height << "; list " << listArea.x << "," << listArea.y
                                             << " " << listArea.width << "x" << listArea.height;

    // The pointer away from the list: a scroll bar that shows only under the pointer is gone now.
    const wxPoint aside = window->ClientToScreen(wxPoint(4, 4));
    ASSERT_TRUE(input->clickScreen(aside.x, aside.y)) << input->error();
    Wait();

    // The scroll bar's slider along the list's right edge, below the column headers.
    const wxRect bounds = properties->GetScreenRect();
    const wxRect strip(bounds.GetRight() - properties->FromDIP(14), bounds.y + properties->FromDIP(32),
                       properties->FromDIP(12), bounds.height - properties->FromDIP(36));
    const auto slider = SliderIn(strip);
    ASSERT_TRUE(slider) << "no scroll bar in sight at " << strip.x << "," << strip.y << " " << strip.width << "x"
                        << strip.height;

    // Dragged to the list's end, as a user without a wheel does.
    const auto frame = input->geometry(shown);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(input->drag(shown, slider->x - frame->x, slider->y - frame->y, slider->x - frame->x,
                            strip.GetBottom() + properties->FromDIP(20) - frame->y))
        << input->error();
    Wait();

    wxRect row;
    ASSERT_TRUE(properties->GetItemRect(last, row));
    // Its whole height in the list and on the page (its width runs on with the columns).
    const wxRect rowOnScreen(properties->ClientToScreen(row.GetTopLeft()), row.GetSize());
    const auto within = [&](const wxRect& area) {
        return rowOnScreen.y >= area.y && rowOnScreen.GetBottom() <= area.GetBottom();
    };
    EXPECT_TRUE(within(listArea) && within(pageArea))
        << "last row at " << rowOnScreen.x << "," << rowOnScreen.y << " " << rowOnScreen.width << "x"
        << rowOnScreen.height << "; list " << listArea.x << "," << listArea.y << " " << listArea.width << "x"
        << listArea.height << "; page " << pageArea.x << "," << pageArea.y << " " << pageArea.width << "x"
        << pageArea.height;
    EXPECT_GE(properties->GetTopItem() + properties->GetCountPerPage(), last + 1)
        << "top " << properties->GetTopItem() << ", " << properties->GetCountPerPage() << " rows in sight";

    std::string error;
    EXPECT_FALSE(platform::ui::CaptureWindow(window, "form-window-properties-scrolled", &error).empty()) << error;
}
