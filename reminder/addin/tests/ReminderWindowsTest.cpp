// The reminders window and the field chooser on a virtual display: the add-in's views library
// loaded as the host loads it, over the real stores and the engine stand-in; pictures of both in
// English and German go to build/artifacts/mailhost.
#include "ReminderDialog.h"
#include "ReminderListFixture.h"
#include "ToolkitTestEnvironment.h"

#include "ColumnLayout.h"
#include "RegKeyEx.h"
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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <thread>

using namespace remindertest;

namespace {

void Settle()
{
    for (int i = 0; i < 20; ++i) {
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
    EXPECT_FALSE(ec) << ec.message();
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
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsShown() &&
                                                          dialog->GetTitle().utf8_string() == title)
            return dialog;
    return nullptr;
}

class ReminderWindows : public ReminderListFixture {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLKIT();
        ReminderListFixture::SetUp();
        toolkit = std::make_unique<platform::ui::ToolkitPlatform>();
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
        ItemPlan note = Plan("Send the minutes");
        note.messageClass = "IPM.Note";
        note.signalTime = kNow + 2 * 1440 * kMinute;
        Item(note);
    }

    CReminderDialog* Open()
    {
        auto* dialog = new CReminderDialog(engine.get());
        dialog->SetFilterType(1);
        EXPECT_TRUE(dialog->Create());
        dialog->ActivateReminderWindow(SW_SHOW);
        Settle();
        return dialog;
    }

    static void ForgetLayout()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, ColumnLayout::kValueName);
            RegCloseKey(key);
        }
    }

    // The widths of the list's columns on the screen, by descriptor id.
    static std::map<LONG, int> ShownWidths(CReminderDialog& dialog, wxDataViewCtrl& list)
    {
        std::map<LONG, int> widths;
        std::vector<LONG> ids;
        for (const CReminderColumn& column : dialog.ListCtrl().Columns())
            if (column.IsVisible())
                ids.push_back(column.GetId());
        for (unsigned i = 0; i < list.GetColumnCount(); ++i) {
            const wxDataViewColumn* column = list.GetColumn(i);
            if (column->GetModelColumn() < ids.size())
                widths[ids[column->GetModelColumn()]] = column->GetWidth();
        }
        return widths;
    }

    ScopedTz utc{"UTC"};
    std::unique_ptr<platform::ui::ToolkitPlatform> toolkit;
    LANGID language = 0;
};

TEST_F(ReminderWindows, TheWindowInEnglishAndGermanWithChosenColumns)
{
    Items();
    std::vector<CReminderColumn> columns = ColumnLayout::DefaultColumns();
    columns[2].SetVisible(true); // Folder
    columns[3].SetVisible(true); // Reminder Due at
    ASSERT_EQ(ColumnLayout::Write(columns), ERROR_SUCCESS);
    for (LANGID shown : {LANGID(0x0409), LANGID(0x0407)}) {
        SetThreadUILanguage(shown);
        CReminderDialog* dialog = Open();
        const HWND window = dialog->m_hWnd;
        wxDialog* view = DialogTitled("Lumivane Add-In");
        ASSERT_NE(view, nullptr);
        // The list shows the rows and the chosen columns; one row selected shows its details.
        wxDataViewCtrl* list = DataView(view);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(static_cast<int>(list->GetColumnCount()), 8);
        EXPECT_EQ(dialog->ListCtrl().GetColumnCount(), 8);
        dialog->ListCtrl().UserSelect({1});
        Settle();
        Picture(view, shown == 0x0409 ? "reminders-window-en" : "reminders-window-de");
        // Escape closes it through Close: due rows come back later.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        view->GetEventHandler()->ProcessEvent(escape);
        Settle();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(DialogTitled("Lumivane Add-In"), nullptr);
    }
}

TEST_F(ReminderWindows, WithoutAStoredLayoutTheColumnsFitTheirTextsAndSubjectFollowsTheWindow)
{
    Items();
    for (LANGID shown : {LANGID(0x0409), LANGID(0x0407)}) {
        // Each language starts without a stored layout (closing the window stores one).
        ForgetLayout();
        SetThreadUILanguage(shown);
        CReminderDialog* dialog = Open();
        const HWND window = dialog->m_hWnd;
        wxDialog* view = DialogTitled("Lumivane Add-In");
        ASSERT_NE(view, nullptr);
        wxDataViewCtrl* list = DataView(view);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetColumnCount(), 6u);
        // Every header fits its column, the header button's padding beside it; together they
        // fill the list, Subject taking the rest.
        const auto widths = [&] {
            int sum = 0;
            for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
                const wxDataViewColumn* column = list->GetColumn(i);
                EXPECT_GE(column->GetWidth(), list->GetTextExtent(column->GetTitle()).x + 36)
                    << column->GetTitle().utf8_string();
                sum += column->GetWidth();
            }
            return sum;
        };
        const int before = widths();
        EXPECT_LE(before, list->GetSize().x);
        EXPECT_GE(before, list->GetSize().x - 24);
        const int subject = list->GetColumn(1)->GetWidth();
        EXPECT_GT(subject, list->GetSize().x / 4);
        // Nothing selected: no count and no icon in the details.
        dialog->ListCtrl().UserSelect({});
        Settle();
        char text[128] = "x";
        GetDlgItemTextA(window, 231, text, sizeof text);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(SendDlgItemMessageA(window, 229, STM_GETICON, 0, 0), 0);
        // The meeting without a reminder time of its own shows its start.
        int meeting = -1;
        for (int row = 0; row < dialog->ListCtrl().GetItemCount(); ++row)
            if (dialog->ListCtrl().GetItemText(row, 1) == "Project meeting")
                meeting = row;
        dialog->ListCtrl().UserSelect({meeting});
        Settle();
        GetDlgItemTextA(window, 231, text, sizeof text);
        EXPECT_STREQ(text, "Project meeting");
        GetDlgItemTextA(window, 244, text, sizeof text);
        EXPECT_STREQ(text, shown == 0x0409 ? "Appointment time: 5/1/2007 10:15 AM" : "Termin: 01.05.2007 10:15");
        Picture(view, shown == 0x0409 ? "reminders-window-default-en" : "reminders-window-default-de");
        // The window grows: Subject grows with it.
        view->SetSize(view->GetSize() + wxSize(200, 0));
        Settle();
        EXPECT_NEAR(list->GetColumn(1)->GetWidth(), subject + 200, 16);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        Settle();
    }
}

// Stored widths wider than the window together: the columns give way (Subject first) so that
// they end at the window's edge; once the window is wide enough they have their stored widths
// again, and closing keeps the stored widths, apart from one the user sized.
TEST_F(ReminderWindows, StoredWidthsWiderThanTheWindowGiveWayAndAreKept)
{
    Items();
    SetThreadUILanguage(0x0407);
    constexpr int kStored = 160;
    std::vector<CReminderColumn> columns = ColumnLayout::DefaultColumns();
    for (CReminderColumn& column : columns)
        column.SetWidth(column.GetId() == ReminderColumnTable::kSubject ? 120 : kStored);
    ASSERT_EQ(ColumnLayout::Write(columns), ERROR_SUCCESS);
    CReminderDialog* dialog = Open();
    wxDialog* view = DialogTitled("Lumivane Add-In");
    ASSERT_NE(view, nullptr);
    wxDataViewCtrl* list = DataView(view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 6u);
    const auto sum = [](const std::map<LONG, int>& widths) {
        int total = 0;
        for (const auto& [id, width] : widths)
            total += width;
        return total;
    };
    std::map<LONG, int> shown = ShownWidths(*dialog, *list);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_GT(5 * kStored + 120, list->GetSize().x) << "the stored widths are wider than the list";
    EXPECT_LE(sum(shown), list->GetSize().x) << "the columns run past the right edge";
    // Subject keeps its header; the others have given up what their texts do not need. The icon
    // column is as wide as its header.
    EXPECT_GE(shown[ReminderColumnTable::kSubject], list->GetTextExtent(list->GetColumn(1)->GetTitle()).x);
    EXPECT_LT(shown[ReminderColumnTable::kSubject], 120);
    // (The last column on the screen also takes what rounding leaves at the right edge.)
    const LONG last = shown.rbegin()->first;
    for (const auto& [id, width] : shown)
        if (id != ReminderColumnTable::kSubject && id != last) {
            EXPECT_LE(width, kStored) << id;
        }
    EXPECT_LT(shown[ReminderColumnTable::kType], kStored / 2);
    Picture(view, "reminders-window-stored-narrow");

    // Wide enough: the stored widths, Subject the rest (the window wholly on the screen).
    view->SetSize(0, view->GetPosition().y, view->GetSize().x + 500, view->GetSize().y);
    Settle();
    shown = ShownWidths(*dialog, *list);
    for (const auto& [id, width] : shown) {
        if (id != ReminderColumnTable::kSubject && id != last && id != ReminderColumnTable::kType) {
            EXPECT_GE(width, kStored) << id;
        }
    }
    EXPECT_GE(shown[last], kStored);
    EXPECT_GE(shown[ReminderColumnTable::kSubject], 120);
    EXPECT_LE(sum(shown), list->GetSize().x);
    Picture(view, "reminders-window-stored-wide");

    // Narrow again; the user sizes a column; closing stores the widths.
    view->SetSize(view->GetSize() - wxSize(500, 0));
    Settle();
    list->GetColumn(2)->SetWidth(90);
    Settle();
    SendMessageA(dialog->m_hWnd, WM_COMMAND, IDOK, 0);
    Settle();
    std::vector<CReminderColumn> stored = ColumnLayout::DefaultColumns();
    ASSERT_TRUE(ColumnLayout::Read(stored));
    int sized = 0;
    for (const CReminderColumn& column : stored) {
        if (!column.IsVisible() || column.GetId() == ReminderColumnTable::kSubject)
            continue;
        if (column.GetWidth() == 90)
            ++sized;
        else
            EXPECT_EQ(column.GetWidth(), kStored) << "the stored width of column " << column.GetId() << " is kept";
    }
    EXPECT_EQ(sized, 1) << "the width the user gave is stored";
}

TEST_F(ReminderWindows, TheFieldChooserOverTheWindow)
{
    Items();
    for (LANGID shown : {LANGID(0x0409), LANGID(0x0407)}) {
        // Each language starts without a stored layout (closing the window stores one).
        ForgetLayout();
        SetThreadUILanguage(shown);
        CReminderDialog* dialog = Open();
        const std::string title = shown == 0x0409 ? "Choose Fields" : "Felder ausw\xC3\xA4hlen";
        bool seen = false;
        wxTheApp->CallAfter([&] {
            Settle();
            wxDialog* chooser = DialogTitled(title);
            ASSERT_NE(chooser, nullptr) << title;
            seen = true;
            const HWND window = platform::ui::WindowBinding::Of(chooser)->Handle();
            // The user picks the row of "Subject".
            wxDataViewCtrl* fields = DataView(chooser);
            ASSERT_NE(fields, nullptr);
            const wxDataViewItem row = fields->GetModel() ? static_cast<wxDataViewVirtualListModel*>(fields->GetModel())->GetItem(1)
                                                          : wxDataViewItem();
            // The list shows whole rows, no part of one at its bottom.
            auto* rows = static_cast<wxDataViewVirtualListModel*>(fields->GetModel());
            const wxRect first = fields->GetItemRect(rows->GetItem(0));
            const int pitch = fields->GetItemRect(rows->GetItem(1)).y - first.y;
            ASSERT_GT(pitch, 0);
            EXPECT_EQ((fields->GetClientSize().y - first.y) % pitch, 0) << "a row cut at the bottom";
            fields->Select(row);
            wxDataViewEvent selected(wxEVT_DATAVIEW_SELECTION_CHANGED, fields, row);
            fields->ProcessWindowEvent(selected);
            Settle();
            // Without a stored layout Subject has the width the other columns leave.
            char width[8] = "";
            GetDlgItemTextA(window, 253, width, sizeof width);
            EXPECT_EQ(width, std::to_string(dialog->ListCtrl().Columns()[1].GetWidth()));
            EXPECT_GT(std::atoi(width), 150);
            Picture(chooser, shown == 0x0409 ? "field-chooser-en" : "field-chooser-de");
            SendMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
        });
        platform::PushAnswer("menu 2");
        dialog->ListCtrl().UserHeaderMenu(POINT{40, 40});
        Settle();
        EXPECT_TRUE(seen);
        SendMessageA(dialog->m_hWnd, WM_COMMAND, IDOK, 0);
        Settle();
    }
}

} // namespace
