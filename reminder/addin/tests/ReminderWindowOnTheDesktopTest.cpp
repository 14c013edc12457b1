// The reminders window on a desktop with a window manager, through the add-in's views library,
// driven by real input: the window moved and sized by dragging its frame. What the user sees is
// read from the toolkit's controls: the columns' widths against their texts' extents, the boxes'
// sizes.
#include "ReminderDialog.h"
#include "ReminderListFixture.h"

#include "ColumnLayout.h"
#include "DesktopTestEnvironment.h"
#include "RealInput.h"
#include "ReminderColumnTable.h"
#include "ReminderEngine.h"
#include "TimeFixture.h"
#include "base/AnswerQueue.h"
#include "base/DialogItems.h"
#include "base/MessageLoop.h"
#include "base/UiLanguage.h"
#include "base/Window.h"
#include "ui/ToolkitPlatform.h"
#include "ui/WindowBinding.h"
#include "ui/WindowCapture.h"

#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/statbox.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using namespace remindertest;

namespace {

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        platform::MessageLoop::Current().RunPending();
        HrDispatchNotifications(0);
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Picture(wxTopLevelWindow* window, const std::string& name)
{
    Settle();
    std::string error;
    const auto file = platform::ui::CaptureWindow(window, name, &error);
    ASSERT_FALSE(file.empty()) << error;
    std::error_code ec;
    std::filesystem::create_directories(LUMIVANE_ARTIFACTS, ec);
    std::filesystem::copy_file(file, std::filesystem::path(LUMIVANE_ARTIFACTS) / file.filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
}

wxDataViewCtrl* DataView(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
        if (auto* view = dynamic_cast<wxDataViewCtrl*>(child))
            return view;
    return nullptr;
}

wxDialog* DialogTitled(const std::string& title)
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window);
            dialog && dialog->IsShown() && dialog->GetTitle().utf8_string() == title)
            return dialog;
    return nullptr;
}

wxStaticBox* Box(wxWindow* parent, const wxString& label)
{
    for (wxWindow* child : parent->GetChildren())
        if (auto* box = dynamic_cast<wxStaticBox*>(child); box && box->GetLabel() == label)
            return box;
    return nullptr;
}

int Total(const std::map<LONG, std::pair<wxString, int>>& headers)
{
    int total = 0;
    for (const auto& [id, header] : headers)
        total += header.second;
    return total;
}

// The room a header's label and a cell's text have inside their column, at the least.
constexpr int kLabelPadding = 16;

class ReminderWindowOnTheDesktop : public ReminderListFixture {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLKIT();
        ReminderListFixture::SetUp();
        toolkit = std::make_unique<platform::ui::ToolkitPlatform>();
        input = std::make_unique<RealInput>(toolkit_test::DisplayName());
        language = GetThreadUILanguage();
        platform::ClearAnswers();
    }
    void TearDown() override
    {
        if (!toolkit)
            return;
        if (const HWND window = CReminderDialog::RemindersWindow())
            DestroyWindow(window);
        Settle();
        SetThreadUILanguage(language);
        toolkit.reset();
        ReminderListFixture::TearDown();
    }

    void Items()
    {
        ItemPlan meeting = Plan("Project meeting");
        Item(meeting, [&](IMessage* m) {
            SetText(m, PSETID_Appointment, 0x8208, "Room 4");
            SetTime(m, PSETID_Appointment, 0x820D, kMay1st10h + 15 * kMinute);
            SetTime(m, PSETID_Appointment, 0x820E, kMay1st10h + 75 * kMinute);
        });
        ItemPlan call = Plan("Call the printer");
        call.messageClass = "IPM.Task";
        call.signalTime = kMay1st10h - 90 * kMinute;
        Item(call);
        ItemPlan review = Plan("Design review");
        review.signalTime = kNow + 180 * kMinute;
        Item(review, [&](IMessage* m) { SetText(m, PSETID_Appointment, 0x8208, "Lab"); });
    }

    CReminderDialog* Open()
    {
        auto* dialog = new CReminderDialog(engine.get());
        dialog->SetFilterType(1);
        EXPECT_TRUE(dialog->Create());
        dialog->ActivateReminderWindow(SW_SHOW);
        Settle(40);
        return dialog;
    }

    // The window of the dialog on the screen, as the input tool finds it.
    RealInput::Window ScreenWindow(const std::string& title)
    {
        for (int tries = 0; tries < 100; ++tries) {
            Settle(2);
            const auto found = input->findByTitle("^" + title + "$");
            if (!found.empty())
                return found.back();
        }
        return 0;
    }

    // The header's text and the width its column shows at, by descriptor id.
    static std::map<LONG, std::pair<wxString, int>> Headers(CReminderDialog& dialog, wxDataViewCtrl& list)
    {
        std::vector<LONG> ids;
        for (const CReminderColumn& column : dialog.ListCtrl().Columns())
            if (column.IsVisible())
                ids.push_back(column.GetId());
        std::map<LONG, std::pair<wxString, int>> headers;
        for (unsigned i = 0; i < list.GetColumnCount(); ++i) {
            const wxDataViewColumn* column = list.GetColumn(i);
            if (column->GetModelColumn() < ids.size())
                headers[ids[column->GetModelColumn()]] = {column->GetTitle(), column->GetWidth()};
        }
        return headers;
    }

    ScopedTz utc{"UTC"};
    std::unique_ptr<platform::ui::ToolkitPlatform> toolkit;
    std::unique_ptr<RealInput> input;
    LANGID language = 0;
};

// Stored widths (the defaults, Type 40 and the others 100, with Folder and Reminder Due at shown)
// at the window's first size in English: the icon column shows its whole header and no more; the
// two reminder columns, cut, still read differently. The stored widths of 160 in German, the
// window dragged to 1180 pixels: the icon column stays narrow, the long headers show whole, and
// the details and view boxes grow with the window.
TEST_F(ReminderWindowOnTheDesktop, ColumnsShowWhatFitsAndTheBoxesFollowTheWindowsWidth)
{
    Items();
    std::vector<CReminderColumn> columns = ColumnLayout::DefaultColumns();
    columns[2].SetVisible(true); // Folder
    columns[3].SetVisible(true); // Reminder Due at
    ASSERT_EQ(ColumnLayout::Write(columns), ERROR_SUCCESS);
    SetThreadUILanguage(0x0409);
    {
        CReminderDialog* dialog = Open();
        wxDialog* view = DialogTitled("Lumivane Add-In");
        ASSERT_NE(view, nullptr);
        wxDataViewCtrl* list = DataView(view);
        ASSERT_NE(list, nullptr);
        Picture(view, "reminders-window-desktop-en");
        auto headers = Headers(*dialog, *list);
        ASSERT_EQ(headers.size(), 8u);
        EXPECT_LE(Total(headers), list->GetClientSize().x) << "the columns run past the list's right edge";
        const auto& [type, typeWidth] = headers[ReminderColumnTable::kType];
        EXPECT_GE(typeWidth, list->GetTextExtent(type).x + kLabelPadding) << "\"Type\" is cut";
        EXPECT_LE(typeWidth, list->GetTextExtent(type).x + 60) << "the icon column is wider than its icon and header";
        // "Reminder Due at" and "Reminder Due in" show at least as far as where they differ.
        for (LONG id : {3, 4}) {
            const auto& [title, width] = headers[id];
            EXPECT_GE(width, list->GetTextExtent(title.Left(14) + wxString::FromUTF8("\xE2\x80\xA6")).x + kLabelPadding)
                << title.utf8_string() << " reads like the other reminder column";
        }
        SendMessageA(dialog->m_hWnd, WM_COMMAND, IDOK, 0);
        Settle();
    }

    for (CReminderColumn& column : columns = ColumnLayout::DefaultColumns())
        column.SetWidth(column.GetId() == ReminderColumnTable::kSubject ? 120 : 160);
    ASSERT_EQ(ColumnLayout::Write(columns), ERROR_SUCCESS);
    SetThreadUILanguage(0x0407);
    CReminderDialog* dialog = Open();
    wxDialog* view = DialogTitled("Lumivane Add-In");
    ASSERT_NE(view, nullptr);
    wxDataViewCtrl* list = DataView(view);
    ASSERT_NE(list, nullptr);
    wxStaticBox* details = Box(view, "Details");
    wxStaticBox* filter = Box(view, "Ansicht");
    ASSERT_NE(details, nullptr);
    ASSERT_NE(filter, nullptr);
    const wxSize detailsBefore = details->GetSize();
    const wxSize filterBefore = filter->GetSize();
    const int listBefore = list->GetSize().x;

    // The user drags the window by its title bar to the screen's left edge, then the frame's
    // bottom-right corner until the window is 1180 pixels wide.
    const RealInput::Window window = ScreenWindow("Lumivane Add-In");
    ASSERT_NE(window, 0ul) << input->error();
    auto g = input->geometry(window);
    ASSERT_TRUE(g);
    ASSERT_TRUE(input->drag(window, g->width / 2, -8, g->width / 2 - g->x + 20, -8)) << input->error();
    Settle(30);
    g = input->geometry(window);
    ASSERT_TRUE(g);
    ASSERT_LT(g->x, 100) << "the window did not move";
    constexpr int kWide = 1180;
    ASSERT_TRUE(input->drag(window, g->width, g->height, kWide, g->height)) << input->error();
    Settle(60);
    ASSERT_GE(view->GetSize().x, kWide - 20) << "the drag did not size the window";
    const int dx = list->GetSize().x - listBefore;
    ASSERT_GT(dx, 300);
    Picture(view, "reminders-window-desktop-wide-de");

    const auto headers = Headers(*dialog, *list);
    EXPECT_LE(Total(headers), list->GetClientSize().x) << "the columns run past the list's right edge";
    const auto& [type, typeWidth] = headers.at(ReminderColumnTable::kType);
    EXPECT_LE(typeWidth, list->GetTextExtent(type).x + 60) << "the icon column keeps the stored 160 pixels";
    for (const auto& [id, header] : headers)
        EXPECT_GE(header.second, list->GetTextExtent(header.first).x + kLabelPadding)
            << header.first.utf8_string() << " is cut in a window wide enough";
    // The boxes share the growth: together they end where the list ends.
    EXPECT_GT(details->GetSize().x, detailsBefore.x + dx / 2);
    EXPECT_GT(filter->GetSize().x, filterBefore.x + dx / 5);
    EXPECT_EQ(details->GetSize().y, detailsBefore.y);
    EXPECT_NEAR(filter->GetRect().GetRight(), list->GetRect().GetRight(), 4);
    SendMessageA(dialog->m_hWnd, WM_COMMAND, IDOK, 0);
    Settle();
}

} // namespace
