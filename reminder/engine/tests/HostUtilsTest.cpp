// The MAPI session behind the host's Application object, and the signal time of reminder items.
#include "HostUtils.h"
#include "TimeFixture.h"

#include "TempRoot.h"
#include "base/DebugOutput.h"
#include "base/PlatformRoot.h"
#include "host/HostProgram.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Each test gets a fresh personal store whose default receive folder holds the items, plus the
// tags of three named properties in PSETID_Common. With these, a test can build an item with any
// mix of reminder time, delta and signal time.
class SignalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = platform::StoresDirectory() / "personal.store";
        ASSERT_EQ(mapi::CreateStoreFile(path, mapi::StoreKind::Personal, u"Personal Folders"), S_OK);
        // The store file is opened with MDB_WRITE so messages can be created and changed in it.
        ASSERT_EQ(mapi::OpenStoreFile(path, MDB_WRITE, store.put()), S_OK);
        ULONG cb = 0;
        LPENTRYID eid = nullptr;
        // A null message class asks for the default receive folder. Its entry ID is allocated by
        // MAPI, so it is freed with MAPIFreeBuffer once OpenEntry has used it.
        ASSERT_EQ(store->GetReceiveFolder(nullptr, 0, &cb, &eid, nullptr), S_OK);
        ULONG type = 0;
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(store->OpenEntry(cb, eid, nullptr, MAPI_MODIFY, &type, unknown.put()), S_OK);
        MAPIFreeBuffer(eid);
        ASSERT_EQ(unknown.As(folder), S_OK);
        GUID common = PSETID_Common;
        MAPINAMEID ids[3] = {{&common, MNID_ID, {0x8560}}, {&common, MNID_ID, {0x8502}}, {&common, MNID_ID, {0x8501}}};
        LPMAPINAMEID names[3] = {&ids[0], &ids[1], &ids[2]};
        LPSPropTagArray tags = nullptr;
        // MAPI_CREATE lets the store assign tags for names it lacks. aulPropTag comes back in the
        // order of the names, which is why index 0 becomes the signal tag, 1 the reminder tag and
        // 2 the delta tag.
        ASSERT_EQ(folder->GetIDsFromNames(3, names, MAPI_CREATE, &tags), S_OK);
        // Each returned tag is given the type its value is written with: the two times as
        // PT_SYSTIME and the delta as PT_LONG.
        signalTag = CHANGE_PROP_TYPE(tags->aulPropTag[0], PT_SYSTIME);
        reminderTag = CHANGE_PROP_TYPE(tags->aulPropTag[1], PT_SYSTIME);
        deltaTag = CHANGE_PROP_TYPE(tags->aulPropTag[2], PT_LONG);
        MAPIFreeBuffer(tags);
    }

    // Creates a message in the receive folder and sets only the properties whose pointer is
    // non-null, so a nullptr models an item lacking that property. SaveChanges is not called.
    ComPtr<IMessage> Item(const FILETIME* reminder, const LONG* delta, const FILETIME* signal = nullptr)
    {
        ComPtr<IMessage> message;
        EXPECT_EQ(folder->CreateMessage(nullptr, 0, message.put()), S_OK);
        SPropValue props[3]{};
        ULONG n = 0;
        if (reminder) {
            props[n].ulPropTag = reminderTag;
            props[n++].Value.ft = *reminder;
        }
        if (delta) {
            props[n].ulPropTag = deltaTag;
            props[n++].Value.l = *delta;
        }
        if (signal) {
            props[n].ulPropTag = signalTag;
            props[n++].Value.ft = *signal;
        }
        // SetProps is skipped when no property was asked for.
        if (n) {
            EXPECT_EQ(message->SetProps(n, props, nullptr), S_OK);
        }
        return message;
    }

    // Returns the signal time as text, or "none" when the property cannot be read, so a test can
    // tell an unwritten signal time from any real one.
    std::string Signal(IMessage* message)
    {
        LPSPropValue v = nullptr;
        if (FAILED(HrGetOneProp(message, signalTag, &v)))
            return "none";
        const std::string text = Show(v->Value.ft);
        MAPIFreeBuffer(v);
        return text;
    }

    // Declared first, so it is constructed before and destroyed after the store and folder
    // handles.
    TempRoot root;
    ComPtr<IMsgStore> store;
    ComPtr<IMAPIFolder> folder;
    ULONG signalTag = 0, reminderTag = 0, deltaTag = 0;
};

} // namespace

TEST_F(SignalTime, ReminderTimeMinusTheDelta)
{
    const FILETIME reminder = Ft(2007, 5, 1, 10, 0);
    const LONG fifteen = 15, before = -30;
    auto item = Item(&reminder, &fifteen);
    ASSERT_EQ(EnsureFlagDueBy(item.get()), S_OK);
    // The reminder time minus the delta in minutes: 10:00 minus 15 gives 09:45.
    EXPECT_EQ(Signal(item.get()), "2007-05-01 09:45:00");
    item = Item(&reminder, nullptr); // no delta: the reminder time itself
    ASSERT_EQ(EnsureFlagDueBy(item.get()), S_OK);
    EXPECT_EQ(Signal(item.get()), "2007-05-01 10:00:00");
    item = Item(&reminder, &before); // a reminder after the time
    ASSERT_EQ(EnsureFlagDueBy(item.get()), S_OK);
    // A negative delta moves the signal time later: 10:00 minus -30 minutes gives 10:30.
    EXPECT_EQ(Signal(item.get()), "2007-05-01 10:30:00");
}

TEST_F(SignalTime, AnItemWithASignalTimeKeepsIt)
{
    const FILETIME reminder = Ft(2007, 5, 1, 10, 0), signal = Ft(2007, 5, 2, 8, 0);
    const LONG fifteen = 15;
    // Computing from the reminder time would give 09:45, so 08:00 on the next day can only come
    // from keeping the existing value.
    auto item = Item(&reminder, &fifteen, &signal);
    ASSERT_EQ(EnsureFlagDueBy(item.get()), S_OK);
    EXPECT_EQ(Signal(item.get()), "2007-05-02 08:00:00");
}

TEST_F(SignalTime, WithoutAReminderTimeOrBefore1601NothingIsWritten)
{
    platform::DebugOutputCapture capture;
    const LONG fifteen = 15;
    // No reminder time is given; the subject is set so the debug line can name the item.
    auto item = Item(nullptr, &fifteen);
    SPropValue subject{};
    subject.ulPropTag = PR_SUBJECT_A;
    subject.Value.lpszA = const_cast<char*>("Dentist");
    ASSERT_EQ(HrSetOneProp(item.get(), &subject), S_OK);
    EXPECT_EQ(EnsureFlagDueBy(item.get()), E_FAIL);
    // The line names the item.
    EXPECT_NE(capture.joined().find("dispidReminderTime is not set: item \"Dentist\"\n"), std::string::npos)
        << capture.joined();
    EXPECT_EQ(Signal(item.get()), "none");

    // Ten minutes after the start of 1601, minus a delta of 15, would fall five minutes before
    // 1601. The call fails, and no signal time is written.
    const FILETIME early = Ft(1601, 1, 1, 0, 10);
    item = Item(&early, &fifteen);
    EXPECT_EQ(EnsureFlagDueBy(item.get()), E_FAIL);
    EXPECT_EQ(Signal(item.get()), "none");
    // A null message is rejected with E_INVALIDARG.
    EXPECT_EQ(EnsureFlagDueBy(nullptr), E_INVALIDARG);
}

namespace {

// Each test gets a profile "Work", made the default, with one private mailbox store added, so the
// host can log on to a session that has a store.
class MapiSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mapi::ProfileRegistry::Create("Work"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::SetDefault("Work"), S_OK);
        const auto store = platform::StoresDirectory() / "mailbox.store";
        ASSERT_EQ(mapi::CreateStoreFile(store, mapi::StoreKind::PrivateMailbox, u"Mailbox - Ann"), S_OK);
        ASSERT_EQ(mapi::ProfileRegistry::AddStore("Work", store), S_OK);
    }

    TempRoot root;
    std::ostringstream out, err;
};

} // namespace

TEST_F(MapiSession, TheSessionBehindTheHostsApplication)
{
    host::HostOptions options;
    options.headless = true;
    host::HostProgram program(options, out, err);
    // On failure, the text the host wrote to err is shown.
    ASSERT_TRUE(program.Start()) << err.str();
    ComPtr<IDispatch> application;
    ASSERT_EQ(program.Application()->QueryInterface(IID_IDispatch, application.put_void()), S_OK);

    ComPtr<IUnknown> unknown;
    // GetMapiSession receives the Application as IDispatch and returns the session as IUnknown.
    ASSERT_EQ(GetMapiSession(application.get(), unknown.put()), S_OK);
    ComPtr<IMAPISession> session;
    ASSERT_EQ(unknown.As(session), S_OK);
    // The session must be the very object the program holds, not a second logon. GetMsgStoresTable
    // then shows that it is usable.
    EXPECT_EQ(session.get(), program.Session().Session());
    LPMAPITABLE table = nullptr;
    ASSERT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
    table->Release();

    platform::DebugOutputCapture capture;
    // A non-null placeholder lets the test see that the out parameter is cleared to nullptr on
    // failure.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(GetMapiSession(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    // The logged hr is the value of E_INVALIDARG.
    EXPECT_NE(capture.joined().find("pApplication == NULL. hr=0x80070057\n"), std::string::npos);
    // Every reference into the host is dropped before Stop, so the test holds none of them when
    // the host stops.
    unknown = nullptr;
    session = nullptr;
    application = nullptr;
    program.Stop();
}
