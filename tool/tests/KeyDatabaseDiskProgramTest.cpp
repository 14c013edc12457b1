// The disk of the key databases filling during a run of the program: the run ends with errors,
// and the profile's row says that the disk is full and which key database could not be written.
// The key databases get a small file system of their own, in a mount namespace of this test (and
// the program it starts), so it needs the rights to make one.
#include "ProgramFixture.h"

#include "base/PlatformRoot.h"
#include "com/ComPtr.h"
#include "mapi/MapiTags.h"
#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace programtest;
namespace fs = std::filesystem;

class KeyDatabaseDiskProgram : public StoresProgram {
protected:
    void TearDown() override
    {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        StoresProgram::TearDown();
    }

    // New items written straight into the public store's folder.
    void AddPublicItems(const std::string& folderName, int count)
    {
        ComPtr<IMsgStore> store;
        ASSERT_EQ(mapi::OpenStoreFile(publicStore, MDB_WRITE, store.put()), S_OK);
        LPSPropValue subtree = nullptr;
        ASSERT_EQ(HrGetOneProp(store.get(), PR_IPM_SUBTREE_ENTRYID, &subtree), S_OK);
        ComPtr<IUnknown> unknown;
        ULONG type = 0;
        ASSERT_EQ(store->OpenEntry(subtree->Value.bin.cb, reinterpret_cast<LPENTRYID>(subtree->Value.bin.lpb),
                                   nullptr, MAPI_MODIFY, &type, unknown.put()),
                  S_OK);
        MAPIFreeBuffer(subtree);
        ComPtr<IMAPIFolder> top, folder;
        unknown.As(top);
        ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>(folderName.c_str()), nullptr, nullptr,
                                    OPEN_IF_EXISTS, folder.put()),
                  S_OK);
        for (int i = 0; i < count; ++i) {
            ComPtr<IMessage> message;
            ASSERT_EQ(folder->CreateMessage(nullptr, 0, message.put()), S_OK);
            std::string subject = "Notice " + std::to_string(i);
            SPropValue prop{};
            prop.ulPropTag = PR_SUBJECT_A;
            prop.Value.lpszA = subject.data();
            ASSERT_EQ(message->SetProps(1, &prop, nullptr), S_OK);
            ASSERT_EQ(message->SaveChanges(0), S_OK);
        }
    }

    std::string mounted;
};

TEST_F(KeyDatabaseDiskProgram, AFullDiskOfTheKeyDatabasesIsNamedInTheProfilesRow)
{
    if (!StartDisplay())
        GTEST_SKIP() << "no virtual display";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
    MakeWork(personal, publicStore);
    Admin({"folder", "create", personal, "Shared"});
    Admin({"folder", "create", personal, "Shared/Projects"});
    Admin({"folder", "create", publicStore, "Projects"});
    ASSERT_NO_FATAL_FAILURE(AddPublicItems("Projects", 1500));
    const auto setup = RunChild(SYNCSETUP_PROGRAM, {"create", "Public", "--source", "Public Folders", "--destination",
                                                    "Personal Folders", "--link", "Shared/Projects=Projects"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;

    // Room for both empty databases and a few hundred keys, not for the run's 1,500.
    const fs::path keys = platform::AppDataDirectory() / "Dravenholt";
    fs::create_directories(keys);
    ASSERT_EQ(::mount("tmpfs", keys.c_str(), "tmpfs", 0, "size=40k,mode=0700"), 0) << std::strerror(errno);
    mounted = keys.string();

    const auto result = Run({}, "check Public\n"
                                "sync\n"
                                "wait-idle 120\n"
                                "profiles\n"
                                "quit\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("idle state=\"Synchronisation completed with errors.\""), std::string::npos) << out;
    const std::string failure = "failure=\"There is not enough space on the disk. (0x80070070) The disk of the key "
                                "database " +
                                keys.string() + "/";
    const auto at = out.find(failure);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + failure.size() + 32, 12), ".new is full") << out;
}

} // namespace
