// A second process for the MAPI tests: opens a store by path or entry ID and writes or reads it.
#include "com/ComPtr.h"
#include "mapi/MapiGuids.h"
#include "mapi/MapiTags.h"
#include "mapi/MapiUtil.h"
#include "mapi/StoreAccess.h"
#include "mapi/StoreFile.h"

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The result is half as long as the hex text. Exit code 3 marks text that FBinFromHex rejects.
std::string FromHex(const std::string& hex)
{
    std::string out(hex.size() / 2, '\0');
    if (!FBinFromHex(const_cast<char*>(hex.c_str()), reinterpret_cast<LPBYTE>(out.data())))
        std::exit(3);
    return out;
}

// Exit code 4 marks an entry ID that does not open as a folder. The default flags open it for
// writing.
ComPtr<IMAPIFolder> OpenFolder(IMsgStore* store, const std::string& eid, ULONG flags = MAPI_MODIFY)
{
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    if (FAILED(store->OpenEntry(ULONG(eid.size()), (LPENTRYID)eid.data(), &IID_IMAPIFolder, flags, &type,
                                unk.put())))
        std::exit(4);
    ComPtr<IMAPIFolder> f;
    // Detach and Attach move the one reference from unk into f without an extra AddRef or Release.
    f.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
    return f;
}

// A message whose parts all derive from its subject, so that a reader can check it is whole.
HRESULT WriteMessage(IMAPIFolder* folder, const std::string& subject, int attachments, size_t dataSize)
{
    ComPtr<IMessage> msg;
    HRESULT hr = folder->CreateMessage(nullptr, 0, msg.put());
    if (FAILED(hr))
        return hr;
    // Repeats subject plus ";" until at least dataSize bytes. For example, "stamp" with 8 gives
    // "stamp;stamp;", 12 bytes. A dataSize of 0 leaves the body empty.
    std::string body;
    while (body.size() < dataSize)
        body += subject + ";";
    // The values point into subject and body, which stay alive until SetProps has copied them.
    SPropValue props[2] = {};
    props[0].ulPropTag = PR_SUBJECT_A;
    props[0].Value.lpszA = const_cast<char*>(subject.c_str());
    props[1].ulPropTag = PR_BODY_A;
    props[1].Value.lpszA = body.data();
    if (FAILED(hr = msg->SetProps(2, props, nullptr)))
        return hr;
    // Each attachment carries the body's bytes, without a terminator, and is saved before the
    // message itself.
    for (int i = 0; i < attachments; ++i) {
        ComPtr<IAttach> att;
        ULONG num = 0;
        if (FAILED(hr = msg->CreateAttach(nullptr, 0, &num, att.put())))
            return hr;
        SPropValue data{};
        data.ulPropTag = PR_ATTACH_DATA_BIN;
        data.Value.bin = {ULONG(body.size()), reinterpret_cast<LPBYTE>(body.data())};
        if (FAILED(hr = HrSetOneProp(att.get(), &data)) || FAILED(hr = att->SaveChanges(0)))
            return hr;
    }
    return msg->SaveChanges(0);
}

// Returns each message's entry ID as a raw byte string. A failed table or query gives an empty
// list, with no error reported.
std::vector<std::string> EntryIds(IMAPIFolder* folder)
{
    std::vector<std::string> out;
    ComPtr<IMAPITable> table;
    if (FAILED(folder->GetContentsTable(0, table.put())))
        return out;
    SizedSPropTagArray(1, cols) = {1, {PR_ENTRYID}};
    LPSRowSet rows = nullptr;
    if (FAILED(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows)))
        return out;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SBinary& b = rows->aRow[i].lpProps[0].Value.bin;
        out.emplace_back(reinterpret_cast<const char*>(b.lpb), b.cb);
    }
    FreeProws(rows);
    return out;
}

// Each step picks a random folder, then adds a message to it (always when it is empty), changes
// the importance of one of its messages, moves one to the other folder, or deletes one. Any
// failure ends the run with that HRESULT.
HRESULT Churn(IMsgStore* store, IMAPIFolder* a, IMAPIFolder* b, int count)
{
    for (int i = 0; i < count; ++i) {
        IMAPIFolder* from = std::rand() % 2 ? a : b;
        IMAPIFolder* to = from == a ? b : a;
        // The IDs are read again on every step, since earlier steps move and delete messages.
        auto ids = EntryIds(from);
        // An empty folder forces an add, so the later operations always have a message to pick.
        const int op = ids.empty() ? 0 : std::rand() % 4;
        HRESULT hr = S_OK;
        if (op == 0) {
            ComPtr<IMessage> msg;
            if (FAILED(hr = from->CreateMessage(nullptr, 0, msg.put())))
                return hr;
            SPropValue v[2] = {};
            // Subjects come from only 50 values, so duplicates are expected.
            std::string subject = "w" + std::to_string(std::rand() % 50);
            v[0].ulPropTag = PR_SUBJECT_A;
            v[0].Value.lpszA = subject.data();
            v[1].ulPropTag = PR_IMPORTANCE;
            v[1].Value.l = std::rand() % 3;
            if (FAILED(hr = msg->SetProps(2, v, nullptr)) || FAILED(hr = msg->SaveChanges(0)))
                return hr;
            continue;
        }
        // A reference into ids, which lives until the end of the step, so bin and list point at
        // valid bytes.
        std::string& id = ids[static_cast<std::size_t>(std::rand()) % ids.size()];
        SBinary bin{ULONG(id.size()), reinterpret_cast<LPBYTE>(id.data())};
        ENTRYLIST list{1, &bin};
        if (op == 1) {
            ComPtr<IUnknown> unk;
            ULONG type = 0;
            if (FAILED(hr = store->OpenEntry(bin.cb, reinterpret_cast<LPENTRYID>(bin.lpb), nullptr, MAPI_MODIFY,
                                             &type, unk.put())))
                return hr;
            auto* msg = static_cast<IMessage*>(unk.get());
            SPropValue v{};
            v.ulPropTag = PR_IMPORTANCE;
            v.Value.l = std::rand() % 3;
            if (FAILED(hr = HrSetOneProp(msg, &v)) || FAILED(hr = msg->SaveChanges(0)))
                return hr;
        } else if (op == 2) {
            // MESSAGE_MOVE takes the message out of the source folder as it copies it.
            if (FAILED(hr = from->CopyMessages(&list, nullptr, to, 0, nullptr, MESSAGE_MOVE)))
                return hr;
        } else if (FAILED(hr = from->DeleteMessages(&list, 0, nullptr, 0))) {
            return hr;
        }
    }
    return S_OK;
}

// What is wrong with a message WriteMessage made ("" when it is whole).
std::string Flaw(IMAPIFolder* folder, const SBinary& eid, std::string& subject)
{
    // subject is set as soon as it has been read, so a flaw found later can still be printed with
    // the message's subject.
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    HRESULT hr = folder->OpenEntry(eid.cb, reinterpret_cast<LPENTRYID>(eid.lpb), nullptr, 0, &type, unk.put());
    if (FAILED(hr))
        return "open failed " + std::to_string(hr);
    auto* msg = static_cast<IMessage*>(unk.get());
    LPSPropValue s = nullptr, b = nullptr;
    if (FAILED(hr = HrGetOneProp(msg, PR_SUBJECT_A, &s)))
        return "no subject " + std::to_string(hr);
    subject = s->Value.lpszA;
    MAPIFreeBuffer(s);
    if (FAILED(hr = HrGetOneProp(msg, PR_BODY_A, &b)))
        return "no body " + std::to_string(hr);
    const std::string body = b->Value.lpszA;
    MAPIFreeBuffer(b);
    // The body must be whole repeats of subject plus ";". For example, "m3" with dataSize 64
    // writes 22 repeats, 66 bytes, and 66 % 3 == 0.
    if (body.empty() || body.size() % (subject.size() + 1) != 0)
        return "body of " + std::to_string(body.size()) + " bytes";
    for (std::size_t at = 0; at < body.size(); at += subject.size() + 1)
        if (body.compare(at, subject.size() + 1, subject + ";") != 0)
            return "body differs at " + std::to_string(at);
    ComPtr<IMAPITable> atts;
    LPSRowSet rows = nullptr;
    SizedSPropTagArray(1, num) = {1, {PR_ATTACH_NUM}};
    if (FAILED(hr = msg->GetAttachmentTable(0, atts.put())) ||
        FAILED(hr = HrQueryAllRows(atts.get(), reinterpret_cast<LPSPropTagArray>(&num), nullptr, nullptr, 0, &rows)))
        return "no attachments " + std::to_string(hr);
    const ULONG count = rows->cRows;
    FreeProws(rows);
    // Exactly one attachment counts as whole, matching "add", which writes one per message.
    return count == 1 ? "" : std::to_string(count) + " attachments";
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 usage, 3 bad hex, 4 folder open failed, 5 store open failed, 6 write or table
    // failure, 7 no subject, 8 "watch" saw a flaw, 9 "watch" timed out.
    if (argc < 3)
        return 2;
    const std::string cmd = argv[1];
    // Arguments: store path, folder entry ID as hex, message count, subject prefix, and an
    // optional body size that defaults to 64. The subjects are the prefix followed by 0, 1, 2 and
    // so on.
    if (cmd == "add" && (argc == 6 || argc == 7)) {
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], MDB_WRITE, store.put())))
            return 5;
        auto folder = OpenFolder(store.get(), FromHex(argv[3]));
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            HRESULT hr = WriteMessage(folder.get(), std::string(argv[5]) + std::to_string(i), 1,
                                      argc == 7 ? std::strtoul(argv[6], nullptr, 10) : 64);
            if (FAILED(hr)) {
                std::fprintf(stderr, "save failed %08x\n", static_cast<unsigned>(hr));
                return 6;
            }
        }
        return 0;
    }
    if (cmd == "watch" && argc == 6) {
        // Reads a folder again and again, as a reader that keeps the store open does, until it
        // holds `count` whole messages or `seconds` pass. Prints "open" after the first reading,
        // a line for every message that is not whole and every failure, and "seen N" at the end.
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], 0, store.put())))
            return 5;
        // Flags 0 open the folder for reading only, and the store was opened without MDB_WRITE.
        auto folder = OpenFolder(store.get(), FromHex(argv[3]), 0);
        const std::size_t count = std::strtoul(argv[4], nullptr, 10);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[5]));
        // One contents table is kept and queried again on every reading.
        ComPtr<IMAPITable> table;
        if (FAILED(folder->GetContentsTable(0, table.put())))
            return 6;
        bool bad = false;
        std::size_t whole = 0;
        for (bool first = true; std::chrono::steady_clock::now() < end; first = false) {
            mapi::StoreFile::NewBatch();
            SizedSPropTagArray(1, cols) = {1, {PR_ENTRYID}};
            LPSRowSet rows = nullptr;
            if (HRESULT hr = HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0,
                                            &rows);
                FAILED(hr)) {
                std::printf("bad table %08x\n", static_cast<unsigned>(hr));
                bad = true;
                break;
            }
            // whole is reset each round, so it counts only the latest reading.
            whole = 0;
            for (ULONG i = 0; i < rows->cRows; ++i) {
                std::string subject;
                const std::string flaw = Flaw(folder.get(), rows->aRow[i].lpProps[0].Value.bin, subject);
                if (flaw.empty()) {
                    ++whole;
                } else {
                    std::printf("bad %s: %s\n", subject.c_str(), flaw.c_str());
                    bad = true;
                }
            }
            FreeProws(rows);
            // stdout is flushed every round, so a parent reading the pipe sees "open" and each
            // flaw as soon as it is printed.
            if (first)
                std::printf("open\n");
            std::fflush(stdout);
            // Stops at the first flaw or once the count is reached. Otherwise it reads again after
            // 2 ms, until the deadline.
            if (bad || whole == count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::printf("seen %zu\n", whole);
        // A flaw gives 8 even when the count was reached.
        return bad ? 8 : whole == count ? 0 : 9;
    }
    // Saves messages with three attachments and bodies of at least 200000 bytes, without end. It
    // stops only when a save fails (6) or the process is killed.
    if (cmd == "saveloop" && argc == 4) {
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], MDB_WRITE, store.put())))
            return 5;
        auto folder = OpenFolder(store.get(), FromHex(argv[3]));
        for (int i = 0;; ++i) {
            if (FAILED(WriteMessage(folder.get(), "loop" + std::to_string(i), 3, 200000)))
                return 6;
            std::printf("saved %d\n", i); // the save is committed when this line is seen
            std::fflush(stdout);
        }
    }
    if (cmd == "named" && argc == 3) {
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], MDB_WRITE, store.put())))
            return 5;
        // A fixed set and name, so every run asks for the same named property.
        GUID set = MakeGuid("0A0B0C0D-1111-2222-3333-444455556666");
        WCHAR name[] = u"PRS_LAST_SYNC";
        MAPINAMEID id{&set, MNID_STRING, {}};
        id.Kind.lpwstrName = name;
        LPMAPINAMEID list = &id;
        LPSPropTagArray tags = nullptr;
        // MAPI_CREATE assigns an ID if the name has none yet. The ID is then printed as four hex
        // digits.
        if (FAILED(store->GetIDsFromNames(1, &list, MAPI_CREATE, &tags)))
            return 6;
        std::printf("%04x\n", static_cast<unsigned>(PROP_ID(tags->aulPropTag[0])));
        MAPIFreeBuffer(tags);
        return 0;
    }
    // Both arguments are hex entry IDs. The store is opened by its entry ID rather than its path,
    // then the message by its own ID, and the subject is printed.
    if (cmd == "open" && argc == 4) {
        const std::string storeEid = FromHex(argv[2]);
        const std::string msgEid = FromHex(argv[3]);
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreByEntryId(storeEid.data(), storeEid.size(), 0, store.put())))
            return 5;
        ComPtr<IUnknown> unk;
        ULONG type = 0;
        if (FAILED(store->OpenEntry(ULONG(msgEid.size()), (LPENTRYID)msgEid.data(), nullptr, 0, &type, unk.put())))
            return 6;
        LPSPropValue subject = nullptr;
        if (FAILED(HrGetOneProp(static_cast<IMessage*>(unk.get()), PR_SUBJECT_A, &subject)))
            return 7;
        std::printf("%s\n", subject->Value.lpszA);
        MAPIFreeBuffer(subject);
        return 0;
    }
    // Arguments: store path, the hex entry IDs of the two folders, the seed and the number of
    // steps.
    if (cmd == "churn" && argc == 7) {
        // Random adds, changes, moves and deletes between two folders, the same series for a seed.
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], MDB_WRITE, store.put())))
            return 5;
        auto a = OpenFolder(store.get(), FromHex(argv[3]));
        auto b = OpenFolder(store.get(), FromHex(argv[4]));
        std::srand(static_cast<unsigned>(std::atoi(argv[5])));
        const int count = std::atoi(argv[6]);
        return Churn(store.get(), a.get(), b.get(), count) == S_OK ? 0 : 6;
    }
    if (cmd == "stamp" && argc == 4) {
        // Adds one message and prints the monotonic time (ns) at which its save was committed.
        ComPtr<IMsgStore> store;
        if (FAILED(mapi::OpenStoreFile(argv[2], MDB_WRITE, store.put())))
            return 5;
        auto folder = OpenFolder(store.get(), FromHex(argv[3]));
        if (FAILED(WriteMessage(folder.get(), "stamp", 0, 8)))
            return 6;
        // The clock is read after WriteMessage has returned, that is, after SaveChanges.
        // CLOCK_MONOTONIC gives times that processes on the same machine can compare: 2 s and 5 ns
        // prints 2000000005.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        return 0;
    }
    return 2;
}
