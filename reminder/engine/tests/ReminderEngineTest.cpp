// The engine object: its session, switching it on and off, the watched folders it restores from
// the Folders registry tree, outdated settings and resetting them.
#include "EngineFixture.h"

#include "MapiUtils.h"
#include "RegKeyEx.h"
#include "RegUtils.h"
#include "SuppressionRecord.h"
#include "base/AnswerQueue.h"
#include "base/MessageBox.h"
#include "base/UiLanguage.h"
#include "base/Window.h"
#include "com/ModuleLock.h"

#include <cstdlib>

using namespace remindertest;

// Any failing HRESULT passes, so the exact error code a call returns stays unchecked.
#define EXPECT_FAILED(expr) EXPECT_TRUE(FAILED(expr))

namespace {

// Adds three folders to the fixture's stores, two in the public store and one in the mailbox, so
// that tests can mark some folders and keep "Other" unmarked as the negative case.
class ReminderEngineTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fatal failure in the fixture's own SetUp leaves its stores unusable, so the folders
        // are not created on top of them.
        if (HasFatalFailure())
            return;
        projects = NewFolder(Subtree(publicStore.get()).get(), "Projects");
        other = NewFolder(Subtree(publicStore.get()).get(), "Other");
        team = NewFolder(Subtree(mailbox.get()).get(), "Team");
    }

    // Reads get_Enabled from the given engine, or from the fixture's engine when none is given; a
    // failed call is reported as a nonfatal failure and reads as disabled, because the value
    // starts false.
    bool Enabled(IReminderEngine* e = nullptr)
    {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        EXPECT_EQ((e ? e : reminder.get())->get_Enabled(&enabled), S_OK);
        return enabled != VARIANT_FALSE;
    }

    // The engine takes both entry IDs as hex text, so the binary PR_ENTRYID of the store and of
    // the folder are converted before the call.
    bool IsReminderFolder(IMsgStore* store, IMAPIFolder* folder)
    {
        VARIANT_BOOL result = VARIANT_TRUE;
        ComBstr storeId(Hex(GetBinary(store, PR_ENTRYID)));
        ComBstr entryId(Hex(GetBinary(folder, PR_ENTRYID)));
        EXPECT_EQ(reminder->get_IsReminderFolder(storeId, entryId, &result), S_OK);
        return result != VARIANT_FALSE;
    }

    std::string UserTree() { return std::string(kAddInKey); }
    // Builds the Folders\profile\store\folder path the engine restores watched folders from; tests
    // open it to damage values or to check that a reset deleted it.
    std::string FolderKeyPath(const std::u16string& storeName, IMAPIFolder* folder)
    {
        return std::string(kFoldersKey) + "\\" + ProfileKey() + "\\" + StoreKey(storeName) + "\\" + FolderKey(folder);
    }

    // Creates the key if it is missing; an ASSERT failure here returns only from this helper, not
    // from the calling test.
    void WriteTimestamp(HKEY root, const std::string& path, const char* value)
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Create(root, path.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(kTimeStampValue, value), ERROR_SUCCESS);
    }

    ComPtr<IMAPIFolder> projects, other, team;
};

// Only the type is set after VariantInit; the caller fills the payload, and VT_EMPTY needs none.
VARIANT Variant(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

} // namespace

TEST_F(ReminderEngineTest, InitializeTakesASessionAProfileNameOrTheSharedSession)
{
    ComPtr<IReminderEngine> engine;
    ASSERT_EQ(CReminderEngine::CreateInstance(engine.put()), S_OK);
    // Another type: refused, no session.
    VARIANT number = Variant(VT_I4);
    number.lVal = 7;
    // A rejected type leaves the engine without a session: MapiSession succeeds with null, and
    // ProfileName reports that nothing is initialized.
    EXPECT_EQ(engine->Initialize(number), E_INVALIDARG);
    ComPtr<IUnknown> held;
    EXPECT_EQ(engine->get_MapiSession(held.put()), S_OK);
    EXPECT_FALSE(held);
    ComBstr name;
    EXPECT_EQ(engine->get_ProfileName(name.put()), MAPI_E_NOT_INITIALIZED);

    // A profile by name, and the default profile for an empty name: new sessions each.
    VARIANT byName = Variant(VT_BSTR);
    byName.bstrVal = SysAllocString(u"Work");
    EXPECT_EQ(engine->Initialize(byName), S_OK);
    VariantClear(&byName);
    EXPECT_EQ(engine->get_ProfileName(name.put()), S_OK);
    EXPECT_EQ(Text(name), "Work");
    ComPtr<IUnknown> first;
    engine->get_MapiSession(first.put());
    ComPtr<ILVStores> firstStores;
    engine->get_Stores(firstStores.put());
    VARIANT empty = Variant(VT_BSTR);
    empty.bstrVal = SysAllocString(u"");
    EXPECT_EQ(engine->Initialize(empty), S_OK);
    VariantClear(&empty);
    ComPtr<IUnknown> second;
    engine->get_MapiSession(second.put());
    EXPECT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    // A second Initialize builds the store collection on the new session.
    ComPtr<ILVStores> secondStores;
    engine->get_Stores(secondStores.put());
    EXPECT_NE(firstStores.get(), secondStores.get());

    // The caller's session itself.
    VARIANT given = Variant(VT_UNKNOWN);
    // The fixture's session is lent without AddRef, and this VARIANT is never cleared, so no
    // Release pairs with it.
    given.punkVal = session.get();
    EXPECT_EQ(engine->Initialize(given), S_OK);
    ComPtr<IUnknown> third;
    engine->get_MapiSession(third.put());
    ComPtr<IUnknown> ours;
    session.As(ours);
    // COM identity is compared through the IUnknown pointers of both sides, not through the
    // interface pointers that were handed in.
    EXPECT_EQ(third.get(), ours.get());

    // Without a name: MAPI's shared session, when one is logged on; none here is shared.
    EXPECT_FAILED(engine->Initialize(Variant(VT_EMPTY)));
    VARIANT nothing = Variant(VT_DISPATCH);
    nothing.pdispVal = nullptr;
    EXPECT_FAILED(engine->Initialize(nothing));
    ComPtr<IMAPISession> shared;
    char profile[] = "Work";
    // The profile is a writable char array because MAPILogonEx takes a non-const string.
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED | MAPI_NO_MAIL, shared.put()), S_OK);
    EXPECT_EQ(engine->Initialize(Variant(VT_EMPTY)), S_OK);
    ComPtr<IUnknown> fourth, sharedUnknown;
    engine->get_MapiSession(fourth.put());
    shared.As(sharedUnknown);
    EXPECT_EQ(fourth.get(), sharedUnknown.get());
    // The engine is released before Logoff so that its hold on the shared session ends first.
    engine = nullptr;
    shared->Logoff(0, 0, 0);
}

TEST_F(ReminderEngineTest, TheEngineAnswersItsInterfaceLateBoundAndItsErrorInfo)
{
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(reminder.As(errorInfo), S_OK);
    // Rich error info is claimed for IReminderEngine only; ILVStores answers S_FALSE.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IReminderEngine), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ILVStores), S_FALSE);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(reminder.As(dispatch), S_OK);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Late(dispatch.get(), u"ProfileName", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(Text(result.bstrVal), "Work");
    VariantClear(&result);
    VARIANT interval = Variant(VT_I4);
    interval.lVal = 25;
    // A late-bound put of 25 is read back through the vtable, which shows both paths reach the
    // same property.
    EXPECT_EQ(Late(dispatch.get(), u"UpdateInterval", DISPATCH_PROPERTYPUT, {interval}, nullptr), S_OK);
    LONG value = 0;
    reminder->get_UpdateInterval(&value);
    EXPECT_EQ(value, 25);
    // The member that carries an address is reached through the vtable only.
    DISPID dispid = 0;
    std::u16string member = u"SetNextReminder";
    LPOLESTR names[] = {member.data()};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), DISP_E_UNKNOWNNAME);
}

TEST_F(ReminderEngineTest, EnablingWatchesTheRegistrysFoldersAndSuppressesTheirStores)
{
    // The folders are marked in two different stores, so enabling has to suppress two stores and
    // watch one folder in each.
    MarkFolder(u"Public Folders", projects.get(), RT_PUBLIC);
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    NewItem(projects.get(), Plan("Review"));
    NewItem(team.get(), Plan("Standup"));
    HostReminderItem(mailbox.get(), 9, "Dentist");
    const std::vector<std::string> due = {"Dentist", "Standup"};
    EXPECT_EQ(HostDue(u"Mailbox - Ann"), due);

    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Enabled());
    // Exactly the two marked folders are watched, and a non-zero timer id shows the update timer
    // runs.
    EXPECT_EQ(Engine()->WatchedFolderCount(), 2u);
    EXPECT_NE(Engine()->TimerId(), 0u);
    // Pump runs the pending messages, so the timer's work copies the marked folders' items; the
    // copies come back in the order asserted.
    Pump();
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].subject, "Review");
    EXPECT_EQ(copies[1].subject, "Standup");
    // The host's due list empties because the mailbox store is suppressed while the engine is
    // enabled.
    EXPECT_TRUE(HostDue(u"Mailbox - Ann").empty());
    EXPECT_TRUE(IsReminderFolder(mailbox.get(), team.get()));
    EXPECT_TRUE(IsReminderFolder(publicStore.get(), projects.get()));
    EXPECT_FALSE(IsReminderFolder(publicStore.get(), other.get()));
    // Enabling records the hook first, then the menu set to 1.
    EXPECT_EQ(seam.calls, (std::vector<std::string>{"hook", "menu 1"}));

    // A second enabling does nothing.
    const UINT_PTR timer = Engine()->TimerId();
    EXPECT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    // The same timer id and no new seam calls show that the second enabling left everything as it
    // was.
    EXPECT_EQ(Engine()->TimerId(), timer);
    EXPECT_EQ(seam.calls.size(), 2u);

    ASSERT_EQ(reminder->put_Enabled(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Engine()->WatchedFolderCount(), 0u);
    EXPECT_EQ(Engine()->TimerId(), 0u);
    EXPECT_EQ(Copies().size(), 2u); // the copies stay
    // Disabling hands the mailbox's reminders back to the host; both items are due there again.
    EXPECT_EQ(HostDue(u"Mailbox - Ann"), due);
    // Teardown runs in the reverse order of setup: menu 0 first, then unhook.
    EXPECT_EQ(seam.calls, (std::vector<std::string>{"hook", "menu 1", "menu 0", "unhook"}));
    // The user's time stamp was saved.
    std::string user, install;
    ReadTimestamps(ProfileKey().c_str(), &user, &install);
    // 14 characters is the length of the digit stamps this file writes with WriteTimestamp.
    EXPECT_EQ(user.size(), 14u);
}

TEST_F(ReminderEngineTest, AFolderKeyOfAnotherTypeIsNotWatchedButItsStoreIsSuppressed)
{
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    CRegKeyEx key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, FolderKeyPath(u"Mailbox - Ann", team.get()).c_str(), KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    // Type 7 is neither RT_PUBLIC nor RT_PERSONAL, so the folder is not watched, yet its store is
    // still suppressed.
    ASSERT_EQ(key.SetDWORDValue("type", 7), ERROR_SUCCESS);
    HostReminderItem(mailbox.get(), 9, "Dentist");
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 0u);
    EXPECT_TRUE(HostDue(u"Mailbox - Ann").empty());
}

TEST_F(ReminderEngineTest, RunDisabledReadsTheRegistryButWatchesNothingAndStartsNoTimer)
{
    // With RunDisabled set, enabling still reports true and suppresses the marked store, but it
    // watches no folder and starts no timer.
    WriteIni("RunDisabled", 1);
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    HostReminderItem(mailbox.get(), 9, "Dentist");
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Engine()->WatchedFolderCount(), 0u);
    EXPECT_EQ(Engine()->TimerId(), 0u);
    EXPECT_TRUE(HostDue(u"Mailbox - Ann").empty()); // the store is still suppressed
    // EnableStore does not ask it.
    ComBstr key(StoreKey(u"Mailbox - Ann"));
    // EnableStore watches the store's one marked folder even though the setting is present.
    EXPECT_EQ(reminder->EnableStore(key), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 1u);
}

TEST_F(ReminderEngineTest, KeysOfAStoreThatLeftTheProfileOrThatCannotBeReadAreSkippedAndKept)
{
    MarkFolder(u"Public Folders", projects.get(), RT_PUBLIC);
    MarkFolder(u"Public Folders", other.get(), RT_PUBLIC);
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    // A store key of a store no longer in the profile (its folder keys are fine), first in order.
    const std::string gone = std::string(kFoldersKey) + "\\" + ProfileKey() + "\\00000000deadbeef\\0102";
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, gone.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("eid", "0102"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue("type", RT_PUBLIC), ERROR_SUCCESS);
    }
    // A folder key without "type", and one whose "eid" is no text.
    {
        CRegKeyEx key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, FolderKeyPath(u"Public Folders", projects.get()).c_str(),
                           KEY_ALL_ACCESS),
                  ERROR_SUCCESS);
        // The missing type and the eid stored as a DWORD make these two keys unreadable, so of the
        // four folder keys only the mailbox's remains usable.
        ASSERT_EQ(key.DeleteValue("type"), ERROR_SUCCESS);
        CRegKeyEx second;
        ASSERT_EQ(second.Open(HKEY_CURRENT_USER, FolderKeyPath(u"Public Folders", other.get()).c_str(), KEY_ALL_ACCESS),
                  ERROR_SUCCESS);
        ASSERT_EQ(second.SetDWORDValue("eid", 5), ERROR_SUCCESS);
    }
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    // The readable key of the store in the profile is watched all the same.
    EXPECT_EQ(Engine()->WatchedFolderCount(), 1u);
    EXPECT_TRUE(IsReminderFolder(mailbox.get(), team.get()));
    // Nothing was removed.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, gone));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, FolderKeyPath(u"Public Folders", projects.get())));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, FolderKeyPath(u"Public Folders", other.get())));
}

TEST_F(ReminderEngineTest, OutdatedSettingsAreResetOnEnablingButTheInstallationStampStays)
{
    MarkFolder(u"Public Folders", projects.get(), RT_PUBLIC);
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    NewItem(projects.get(), Plan("Review"));
    Pump();
    // One copy exists before the settings are made outdated, so the reset is seen through its
    // deletion.
    ASSERT_EQ(Copies().size(), 1u);
    ASSERT_EQ(reminder->put_Enabled(VARIANT_FALSE), S_OK);
    const std::string profileTree = std::string(kFoldersKey) + "\\" + ProfileKey();
    // The user stamp is older than the installation stamp; equal-length digit strings compare like
    // the times they encode, so the next enabling treats the user's settings as outdated.
    WriteTimestamp(HKEY_CURRENT_USER, profileTree, "20070101000000");
    WriteTimestamp(HKEY_LOCAL_MACHINE, kInstallKey, "20070102000000");
    SetSettingsDword("Sound", 1);

    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(Engine()->WatchedFolderCount(), 0u);
    // The reset removes the folder keys and the settings key but keeps the machine's installation
    // key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, FolderKeyPath(u"Public Folders", projects.get())));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKey));
    // A new stamp: the next enabling resets nothing.
    std::string user, install;
    ReadTimestamps(ProfileKey().c_str(), &user, &install);
    EXPECT_EQ(user.size(), 14u);
    // The fresh user stamp compares greater than the installation stamp, so the following enabling
    // will not reset again.
    EXPECT_GT(user, install);
}

TEST_F(ReminderEngineTest, AStampOfThirteenDigitsIsNeverOutdated)
{
    MarkFolder(u"Public Folders", projects.get(), RT_PUBLIC);
    // This stamp is one digit short; a plain string comparison would rank it below the
    // installation stamp at its eighth character, yet the folder stays watched, so the engine does
    // not treat it as outdated.
    WriteTimestamp(HKEY_CURRENT_USER, std::string(kFoldersKey) + "\\" + ProfileKey(), "2007010100000");
    WriteTimestamp(HKEY_LOCAL_MACHINE, kInstallKey, "20070102000000");
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 1u);
}

TEST_F(ReminderEngineTest, ResetDeletesCopiesAndBothTreesAndEnablesOnlyAnEngineThatWasEnabled)
{
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    NewItem(team.get(), Plan("Standup"));
    // A machine stamp is written so that the reset has a machine tree to delete.
    WriteTimestamp(HKEY_LOCAL_MACHINE, kInstallKey, "20070102000000");
    HostReminderItem(mailbox.get(), 9, "Dentist");
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    Pump();
    ASSERT_EQ(Copies().size(), 1u);
    // The mailbox store carries a suppression record while its marked folder is watched.
    ASSERT_TRUE(CSuppressionRecord(StoreKey(u"Mailbox - Ann")).Exists());

    // Reset deletes the copies, the folder key and the machine's add-in tree, then enables again
    // because the engine was enabled.
    EXPECT_EQ(reminder->Reset(), S_OK);
    EXPECT_TRUE(Enabled());
    EXPECT_TRUE(Copies().empty());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, FolderKeyPath(u"Mailbox - Ann", team.get())));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAddInKey));
    // Enabled again as at first: the default store's Calendar and Tasks only.
    EXPECT_EQ(Engine()->WatchedFolderCount(), 2u);
    // The store has no reminder folder any more: its reminders are the host's again.
    EXPECT_EQ(HostDue(u"Mailbox - Ann").size(), 2u);
    ASSERT_EQ(reminder->put_Enabled(VARIANT_FALSE), S_OK);

    // A disabled engine stays disabled, and a saved scope (left by a session that ended without
    // disabling) outlives the reset of the settings.
    ASSERT_EQ(DisableDefaultReminders(mailbox.get()), S_OK);
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    // The engine was disabled before this reset, so it stays disabled; the user's add-in tree is
    // deleted while the suppression record survives.
    EXPECT_EQ(reminder->Reset(), S_OK);
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kAddInKey));
    EXPECT_TRUE(CSuppressionRecord(StoreKey(u"Mailbox - Ann")).Exists());
    // An enabling and a disabling afterward remove the record and return both items to the host.
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    ASSERT_EQ(reminder->put_Enabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(HostDue(u"Mailbox - Ann").size(), 2u);
    EXPECT_FALSE(CSuppressionRecord(StoreKey(u"Mailbox - Ann")).Exists());
}

TEST_F(ReminderEngineTest, AResetThatCannotDeleteTheMachinesSettingsSaysSoInTheUsersLanguage)
{
    WriteTimestamp(HKEY_LOCAL_MACHINE, kInstallKey, "20070102000000");
    // Cleared before and after, so that PromptRecords holds only the boxes raised by these two
    // resets.
    platform::ClearAnswers();
    // Under this registry user the machine key cannot be deleted: each reset still returns S_OK,
    // shows a box and leaves the key in place.
    setenv("PLATFORM_REGISTRY_USER", "ordinary", 1);
    // 1031 yields the German text and 1033 the English one, as the two boxes below show.
    SetThreadUILanguage(1031);
    EXPECT_EQ(reminder->Reset(), S_OK);
    SetThreadUILanguage(1033);
    EXPECT_EQ(reminder->Reset(), S_OK);
    SetThreadUILanguage(0);
    unsetenv("PLATFORM_REGISTRY_USER");
    const auto boxes = platform::PromptRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Lumivane Add-In");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].text.rfind("Die Einstellungen für den Computer konnten nicht gelöscht werden.\n", 0), 0u)
        << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), 70u); // followed by the system's text of the error
    EXPECT_EQ(boxes[1].text.rfind("The settings of this computer could not be deleted.\n", 0), 0u) << boxes[1].text;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKey));
    platform::ClearAnswers();
}

TEST_F(ReminderEngineTest, TheLastHolderLettingGoOfAnEnabledEngineDisablesIt)
{
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    HostReminderItem(mailbox.get(), 9, "Dentist");
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(HostDue(u"Mailbox - Ann").empty());
    const HWND window = Engine()->TimerWindow();
    ASSERT_TRUE(IsWindow(window));
    // The sink and the watched folder hold no reference of the engine: this is its last.
    reminder = nullptr;
    // Releasing the last reference destroys the timer window, hands the reminders back to the host
    // and unhooks last.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(HostDue(u"Mailbox - Ann"), std::vector<std::string>{"Dentist"});
    EXPECT_EQ(seam.calls.back(), "unhook");
}

TEST_F(ReminderEngineTest, StoresComingAndGoingSwitchTheirFolders)
{
    MarkFolder(u"Mailbox - Ann", team.get(), RT_PERSONAL);
    ASSERT_EQ(reminder->put_Enabled(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Engine()->WatchedFolderCount(), 1u);
    ComBstr key(StoreKey(u"Mailbox - Ann"));
    // DisableStore drops the store's watched folder, and EnableStore restores it from the
    // registry.
    EXPECT_EQ(reminder->DisableStore(key), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 0u);
    EXPECT_EQ(reminder->EnableStore(key), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 1u);
    ComBstr unknown("00ff");
    // A key for a store that is not in the profile is accepted with S_OK and adds nothing.
    EXPECT_EQ(reminder->EnableStore(unknown), S_OK);
    EXPECT_EQ(Engine()->WatchedFolderCount(), 1u);
}

TEST_F(ReminderEngineTest, WithoutACalendarInTheDefaultStoreEnablingFails)
{
    // Remove the Calendar's entry ID from the default store's Inbox: no default Calendar.
    ULONG cb = 0;
    LPENTRYID inboxId = nullptr;
    // A null message class asks for the default receive folder, the Inbox; its ID is freed only
    // after Open, which reads it into Bytes.
    ASSERT_EQ(personal->GetReceiveFolder(nullptr, 0, &cb, &inboxId, nullptr), S_OK);
    ComPtr<IMAPIFolder> inbox = Open(personal.get(), Bytes(reinterpret_cast<BYTE*>(inboxId),
                                                           reinterpret_cast<BYTE*>(inboxId) + cb));
    MAPIFreeBuffer(inboxId);
    SizedSPropTagArray(1, tags) = {1, {PR_IPM_APPOINTMENT_ENTRYID}};
    ASSERT_EQ(inbox->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr), S_OK);
    ComPtr<IMAPIFolder> root = Open(personal.get(), Bytes{});
    // The root folder may not open, so the property is deleted from it only when it does.
    if (root)
        root->DeleteProps(reinterpret_cast<LPSPropTagArray>(&tags), nullptr);
    // A fresh engine fails to enable, stays disabled and has no back folder.
    ComPtr<IReminderEngine> engine = NewEngine();
    EXPECT_FAILED(engine->put_Enabled(VARIANT_TRUE));
    EXPECT_FALSE(Enabled(engine.get()));
    ComPtr<ILVFolder> back;
    EXPECT_EQ(engine->get_BackFolder(back.put()), S_OK);
    EXPECT_FALSE(back);
}
