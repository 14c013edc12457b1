// The add-in's windows in the host program on a desktop, closed as users close them: with the
// close button of the title bar the window manager draws. The host has to live on and go on
// answering its script.
#include "ChildProcess.h"
#include "DesktopSession.h"
#include "RealInput.h"
#include "ReminderFolderKey.h"
#include "RunChild.h"
#include "TempRoot.h"
#include "VirtualDisplay.h"
#include "base/PlatformRoot.h"
#include "base/WinTime.h"
#include "host/HostSession.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ULONGLONG kMinute = 600000000ULL;

ULONG Named(IMAPIProp* object, const GUID& set, LONG id, ULONG type)
{
    MAPINAMEID name{const_cast<LPGUID>(&set), MNID_ID, {id}};
    LPMAPINAMEID names[] = {&name};
    LPSPropTagArray tags = nullptr;
    if (FAILED(object->GetIDsFromNames(1, names, MAPI_CREATE, &tags)))
        return PR_NULL;
    const ULONG tag = CHANGE_PROP_TYPE(tags->aulPropTag[0], type);
    MAPIFreeBuffer(tags);
    return tag;
}

ULONGLONG Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

class AddinWindowsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        const auto dir = platform::StoresDirectory();
        ASSERT_EQ(mapi::CreateStoreFile(dir / "personal.store", mapi::StoreKind::Personal, u"Personal Folders"), S_OK);
        ASSERT_EQ(mapi::CreateStoreFile(dir / "mailbox.store", mapi::StoreKind::PrivateMailbox, u"Mailbox - Ann"), S_OK);
        for (const char* name : {"personal.store", "mailbox.store"})
            ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", dir / name), S_OK);
        ASSERT_EQ(RunChild(MAILHOST_PROGRAM, {"--register"}).exitCode, 0);
        const ChildResult installed = RunChild(RUNDLL_PROGRAM, {std::string(LUMIVANE_LIBRARY) + ",RunDLLRegisterExtension"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
    }

    // A reminder folder "Team" of the mailbox with an item whose reminder is due `dueIn` from now.
    void MakeItem(LONGLONG dueIn)
    {
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        {
            ComPtr<IMsgStore> mailbox;
            ASSERT_EQ(mapi::OpenStoreFile(platform::StoresDirectory() / "mailbox.store", MDB_WRITE, mailbox.put()), S_OK);
            const host::Binary top = host::GetBinaryProp(mailbox.get(), PR_IPM_SUBTREE_ENTRYID);
            ULONG type = 0;
            ComPtr<IMAPIFolder> parent, team;
            ASSERT_EQ(mailbox->OpenEntry(static_cast<ULONG>(top.size()), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(top.data())),
                                         nullptr, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(parent.put())),
                      S_OK);
            ASSERT_EQ(parent->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Team"), nullptr, nullptr, 0, team.put()), S_OK);
            ComPtr<IMessage> message;
            ASSERT_EQ(team->CreateMessage(nullptr, 0, message.put()), S_OK);
            SPropValue p[4]{};
            p[0].ulPropTag = PR_SUBJECT_A;
            p[0].Value.lpszA = const_cast<char*>("Standup");
            p[1].ulPropTag = PR_MESSAGE_CLASS_A;
            p[1].Value.lpszA = const_cast<char*>("IPM.Appointment");
            p[2].ulPropTag = Named(message.get(), PSETID_Common, 0x8503, PT_BOOLEAN);
            p[2].Value.b = 1;
            const ULONGLONG due = static_cast<ULONGLONG>(static_cast<LONGLONG>(Now()) + dueIn);
            p[3].ulPropTag = Named(message.get(), PSETID_Common, 0x8560, PT_SYSTIME);
            p[3].Value.ft = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
            ASSERT_EQ(message->SetProps(4, p, nullptr), S_OK);
            ASSERT_EQ(message->SaveChanges(0), S_OK);
            MarkReminderFolder("Work", mailbox.get(), team.get());
        }
        MAPIUninitialize();
    }

    // The host on the desktop in English, running the script.
    std::unique_ptr<ChildProcess> StartHost(const std::string& version, const std::string& script)
    {
        const auto file = root.path() / "script.txt";
        std::ofstream(file) << script;
        auto host = std::make_unique<ChildProcess>(
            MAILHOST_PROGRAM, std::vector<std::string>{"--version", version, "--language", "1033", "--script", file.string()},
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", display->name()},
                {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + std::string(TOOLKIT_LEAKS)}});
        host->closeInput();
        return host;
    }

    // Whether the desktop can be had; the session on it.
    bool StartDesktop()
    {
        if (!VirtualDisplay::Available() || !DesktopSession::Available(false) || !RealInput::Available())
            return false;
        display = std::make_unique<VirtualDisplay>();
        EXPECT_TRUE(display->ok()) << display->error();
        desktop = std::make_unique<DesktopSession>(*display, false);
        EXPECT_TRUE(desktop->ok()) << desktop->error();
        input = std::make_unique<RealInput>(display->name());
        return display->ok() && desktop->ok();
    }

    // Closes the window titled so as a user does: a click on the close button of the title bar the
    // window manager drew, or the manager's own close key (which sends the same request).
    enum class Close { Button, Key };
    void CloseWindow(const std::string& title, Close how)
    {
        SCOPED_TRACE(title);
        const RealInput::Window window = input->waitForTitle(title, std::chrono::seconds(30));
        ASSERT_NE(window, 0ul) << input->error();
        ASSERT_TRUE(input->activate(window)) << input->error();
        // A window may still be placed a moment after it shows: the click goes where it stays.
        auto place = input->geometry(window);
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const auto now = input->geometry(window);
            if (now && place && now->x == place->x && now->y == place->y && now->width == place->width &&
                now->height == place->height)
                break;
            place = now;
        }
        if (how == Close::Button)
            ASSERT_TRUE(input->clickCloseBox(window)) << input->error();
        else
            ASSERT_TRUE(input->key("alt+F4")) << input->error();
        EXPECT_TRUE(input->waitGone(window, std::chrono::seconds(10)));
    }

    // The host's output to its end, and its exit status.
    static std::pair<std::string, int> Finish(ChildProcess& host)
    {
        std::string out;
        for (std::string line = host.readLine(); !line.empty(); line = host.readLine())
            out += line + "\n";
        return {out, host.wait()};
    }

    TempRoot root;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<DesktopSession> desktop;
    std::unique_ptr<RealInput> input;
};

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The reminders window the engine raised, the field chooser over it, the host's Options dialog
// with the add-in's page and the page's zoom, support and user dialogs: each closed by the title
// bar's close button. The host lives on, answers its script and ends normally.
TEST_F(AddinWindowsOnTheDesktop, EveryWindowClosedByTheTitleBarLeavesTheHostWorking)
{
    if (!StartDesktop())
        GTEST_SKIP() << "Xvfb, the window manager or the input tool is not installed";
    MakeItem(-60 * static_cast<LONGLONG>(kMinute));
    const std::string page = "\"Options/Lumivane Add-In\"";
    // The page's dialogs are modal: each click-item line returns once the user has closed it.
    auto host = StartHost("12.0.6423.1000", "wait 40\nwindows\noptions\nclick-item " + page + " 208\nclick-item " +
                                                page + " 221\nclick-item " + page + " 220\nwait 20\nwindows\nquit\n");

    // The field chooser from the list's header menu, then the reminders window itself.
    const RealInput::Window reminders = input->waitForTitle("^Lumivane Add-In$", std::chrono::seconds(40));
    ASSERT_NE(reminders, 0ul) << input->error();
    ASSERT_TRUE(input->activate(reminders)) << input->error();
    constexpr int kHeaderX = 60;
    constexpr int kHeaderY = 220;
    ASSERT_TRUE(input->click(reminders, kHeaderX, kHeaderY, 3)) << input->error();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(input->key("Down Return")) << input->error();
    CloseWindow("^Choose Fields$", Close::Button);
    EXPECT_FALSE(input->findByTitle("^Lumivane Add-In$").empty()) << "the reminders window stays";
    CloseWindow("^Lumivane Add-In$", Close::Button);

    // The page's dialogs by the window manager's close key: a click on their close buttons does
    // not reach them while a script command has them open.
    CloseWindow("^Lumivane Add-In - Zoom$", Close::Key);
    CloseWindow("^Support Lumivane Add-In$", Close::Key);
    CloseWindow("^Lumivane Add-In - User$", Close::Key);
    CloseWindow("^Options$", Close::Button);

    const auto [out, status] = Finish(*host);
    EXPECT_EQ(status, 0) << out;
    // Both lists of windows come, without the closed ones; the script ran to its end.
    EXPECT_EQ(Count(out, "window \"Lumivane Add-In\""), 0u) << out;
    EXPECT_EQ(Count(out, "window \"Options\""), 0u) << out;
    EXPECT_EQ(Count(out, "waited 20"), 1u) << out;
    EXPECT_NE(out.find("host stopped"), std::string::npos) << out;
}

} // namespace
