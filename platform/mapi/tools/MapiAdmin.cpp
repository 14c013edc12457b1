/*
 * Implements a command-line tool that manages profiles, message store files, folders and messages
 * through MAPI. Run starts MAPI, sends the first word to Profile, Store, Folder or Message, and
 * maps every AdminError or other exception to an exit code and a message on m_err. Store, folder
 * and message commands open a store with OpenStore, walk to a folder with OpenFolderPath or to a
 * message with OpenMessage, and then read or change it. Message options and message JSON go into a
 * MessageSpec, which ApplyMessage writes before it saves the message. "message show" builds a JSON
 * description and streams its large values straight from the message as it writes them out.
 */
#include "MapiAdmin.h"

#include "PropertyText.h"
#include "base/DamageMark.h"
#include "base/PlatformRoot.h"
#include "base/Utf.h"
#include "com/Stream.h"
#include "mapi/Mapi.h"
#include "mapi/ProfileRegistry.h"
#include "mapi/StoreAccess.h"
#include "registry/DatabaseCheck.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace {

// Printed to m_err, with exit code 2, when no arguments are given, and to m_out, with code 0, for
// "help" or "--help".
const char* kUsage =
    "usage: mapiadmin <command> ...\n"
    "  profile create <name> [--default]     profile delete <name>\n"
    "  profile list                          profile default <name>\n"
    "  store create <file> [--kind personal|mailbox|delegate|public] [--name <display name>] [--profile <name>]\n"
    "  store attach <profile> <file> [--read-only] [--read-only-folder <path>]...\n"
    "  store access <profile> <file> [--read-only] [--read-only-folder <path>]...\n"
    "  store detach <profile> <file>         store list <profile>\n"
    "  store dump <file> [--json]\n"
    "  store check <file>\n"
    "  folder create <file> <path>           folder delete <file> <path>\n"
    "  folder list <file> [<path>] [--json]\n"
    "  message create <file> <folder path> [options]   message change <file> <entry id> [options]\n"
    "  message list <file> <folder path> [--associated] [--json]\n"
    "  message show <file> <entry id> [--json]          message delete <file> <entry id>\n"
    "message options: --subject <text> --body <text> --class <message class> --prop <tag>=<value>\n"
    "  --named <set>/<name or #id>/<type>=<value> --attach <file>[=<name>] --to <name>[:<address>]\n"
    "  --associated (create only) --json <file or ->\n"
    "folder paths are below the store's top folder, separated by '/'.\n";

// Every failure is thrown as this type and caught in Run. Code 2 marks a usage error, which also
// prints the hint to run "mapiadmin help". Code 1 marks a failed operation. The code becomes the
// exit status.
struct AdminError {
    // Either 1 or 2: Run prints the help hint only when it is 2.
    int code;
    std::string message;
};

// Returns a file's whole bytes, or all of standard input when path is "-". A file that cannot be
// opened throws a usage error.
std::string ReadFile(const std::string& path)
{
    // Standard input cannot be sized in advance, so it is read to its end in one pass.
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    // Opening at the end makes tellg give the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw AdminError{2, "cannot read \"" + path + "\""};
    // Sized once for a file: growing the text as it is read would hold it about twice over.
    std::string data;
    // A size of zero or less (an empty file, or one whose size cannot be told) skips the sized
    // read, so the whole file is read by the append below.
    if (const auto size = in.tellg(); size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(data.data(), size);
        data.resize(static_cast<std::size_t>(in.gcount()));
        // The read counts as complete only if it filled the buffer and nothing follows. A file
        // that grew after tellg still has bytes left, and those are appended below.
        if (in.gcount() == size && in.peek() == std::char_traits<char>::eof())
            return data;
        // A short read sets failbit or eofbit, and seekg and the iterator do nothing until the
        // state is cleared.
        in.clear();
    }
    // Resumes right after the bytes already read. When the sized read was skipped, data is empty
    // and this seeks to the start.
    in.seekg(static_cast<std::streamoff>(data.size()));
    data.append(std::istreambuf_iterator<char>(in), {});
    return data;
}

// A folder path below the store's top folder: names separated by '/', with one '/' in front
// allowed (as "folder list" prints paths). Empty names and "." or ".." name no folder.
std::vector<std::string> SplitPath(const std::string& path)
{
    // For example, "/Inbox/Sub" and "Inbox/Sub" both give {"Inbox", "Sub"}. "" and "/" give an
    // empty list, which callers take to be the top folder itself.
    std::vector<std::string> parts;
    std::string_view rest = path;
    // Only one leading '/' is dropped, so "//Inbox" fails as an empty name.
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // Without this return, the loop would take the empty rest as one empty name and throw.
    if (rest.empty())
        return parts;
    for (;;) {
        const auto slash = rest.find('/');
        // When slash is npos, substr takes the rest, which is the last name.
        const std::string part(rest.substr(0, slash));
        if (part.empty())
            throw AdminError{2, "folder path \"" + path + "\" has an empty folder name"};
        if (part == "." || part == "..")
            throw AdminError{2, "folder path \"" + path + "\": \"" + part + "\" is not a folder name"};
        parts.push_back(part);
        if (slash == std::string_view::npos)
            return parts;
        // A trailing '/' leaves rest empty, so the next round throws. For example, "Inbox/" is
        // refused.
        rest.remove_prefix(slash + 1);
    }
}

// A text of the message JSON: a string without NUL characters (which would cut it short).
std::string JsonText(const nlohmann::json& value, const std::string& what)
{
    if (!value.is_string())
        throw AdminError{2, what + " must be text"};
    std::string text = value.get<std::string>();
    if (text.find('\0') != std::string::npos)
        throw AdminError{2, what + " holds a NUL character"};
    return text;
}

// Texts from this size on go to the message in pieces of about this size.
constexpr std::size_t kTextPiece = 1 << 20;

// Where a piece of a JSON string's text (as written, escapes and all) may end: not inside an
// escape or a UTF-8 character, nor between the two escapes of a surrogate pair. At or before
// limit when there is such a place.
std::size_t PieceEnd(std::string_view raw, std::size_t at, std::size_t limit)
{
    // When the whole rest fits before limit, the piece ends at the end of the text.
    if (limit >= raw.size())
        return raw.size();
    // lastSafe begins at at, which means no safe end has been found yet. The return below tests
    // this.
    std::size_t p = at, lastSafe = at;
    while (p < limit) {
        std::size_t next = p + 1;
        bool firstHalf = false;
        if (raw[p] == '\\') {
            const bool unicode = p + 1 < raw.size() && raw[p + 1] == 'u';
            next = p + (unicode ? 6 : 2);
            if (unicode && next <= raw.size()) {
                const char* hex = raw.data() + p + 2;
                firstHalf = (hex[0] == 'd' || hex[0] == 'D') && std::strchr("89abAB", hex[1]) != nullptr;
            }
        }
        if (next > limit)
            break;
        p = next;
        // A place just before a UTF-8 continuation byte (10xxxxxx) is inside a multi-byte
        // character, so it is not a safe end.
        if (!firstHalf && (p >= raw.size() || (static_cast<unsigned char>(raw[p]) & 0xC0) != 0x80))
            lastSafe = p;
    }
    // When no safe end lies within limit, the piece still moves forward at least one byte, so
    // ReadMessageJson's loop cannot stall. It then ends where the walk stopped, capped at the
    // text's end.
    return lastSafe > at ? lastSafe : std::min(raw.size(), std::max(p, at + 1));
}

// A JSON number that must be a whole number from min to max.
std::int64_t JsonInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max, const std::string& what)
{
    // A non-negative number that the JSON library holds as unsigned is compared only against max.
    // A signed one must lie from min to max. For example, with min INT32_MIN and max UINT32_MAX,
    // both 4294967295 and -1 pass. Floating-point numbers fail.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(max)
                                    : value.get<std::int64_t>() < min || value.get<std::int64_t>() > max))
        throw AdminError{2, what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max)};
    return value.get<std::int64_t>();
}

// A value that the conversion does not support becomes an error value under the same property ID,
// with MAPI_E_INVALID_TYPE, so the dump and the message description still list it.
mapi::PropValue FromSProp(const SPropValue& v)
{
    mapi::PropValue p;
    if (FAILED(mapi::PropValue::FromSPropValue(v, p)))
        return mapi::PropValue::Error(PROP_ID(v.ulPropTag), MAPI_E_INVALID_TYPE);
    return p;
}

// A text or binary property of an object in the form ToJson gives it (UTF-8 text, hex digits),
// read through a stream and handed to `piece` part by part: a large body is never copied whole.
// S_FALSE when the object has no stream of it; size: the stream's size in bytes.
HRESULT StreamedText(IMAPIProp* object, ULONG tag, const std::function<void(std::string_view)>& piece,
                     std::uint64_t* size = nullptr)
{
    // Any result other than S_OK, including a null object, counts as "no stream", and the caller
    // then reads the value through GetProps instead.
    ComPtr<IUnknown> unknown;
    if (object->OpenProperty(tag, &IID_IStream, 0, 0, unknown.put()) != S_OK || !unknown)
        return S_FALSE;
    auto* stream = static_cast<IStream*>(unknown.get());
    // Only PT_UNICODE is turned into UTF-8. Every other tag, in practice PT_BINARY, is written out
    // as hex digits.
    const bool text = PROP_TYPE(tag) == PT_UNICODE;
    // With size given, the stream's byte count is the only result and nothing is read. For
    // PT_UNICODE that count is of UTF-16 bytes, two per code unit.
    if (size) {
        STATSTG stat{};
        HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
        if (FAILED(hr))
            return hr;
        *size = stat.cbSize.QuadPart;
        return S_OK;
    }
    // Parts are read into a buffer of 65536 UTF-16 units, so a part is at most 128 KiB of stream
    // data.
    std::u16string wide(1u << 16, u'\0');
    std::size_t carried = 0; // a high surrogate left from the last part
    for (;;) {
        ULONG read = 0;
        // The read goes after a carried high surrogate in wide[0], so the two halves of a pair are
        // joined in one buffer.
        const HRESULT hr = stream->Read(wide.data() + carried,
                                        static_cast<ULONG>((wide.size() - carried) * sizeof(char16_t)), &read);
        if (FAILED(hr))
            return hr;
        if (!text) {
            piece(PropertyText::Hex(mapi::Bytes(reinterpret_cast<const char*>(wide.data()), read)));
        } else {
            // Counts whole UTF-16 units, the carried one included. For example, carried 1 and read
            // 10 give 6 units.
            const std::size_t units = carried + read / sizeof(char16_t);
            // A high surrogate in the last unit is held back, and it begins the next buffer
            // (wide[0] below). Because each part then ends on a whole character, callers can
            // convert or escape parts one by one. On the final empty read, a held surrogate is
            // passed on alone.
            carried = read != 0 && units > 0 && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF ? 1 : 0;
            piece(platform::Utf16ToUtf8(std::u16string_view(wide.data(), units - carried)));
            if (carried)
                wide[0] = wide[units - 1];
        }
        // The last call of piece, made after the empty read, may pass an empty part.
        if (read == 0)
            return S_OK;
    }
}

// The stand-in text of a large value in a message's description, written out from the message
// only when the description is.
std::string LaterMark(std::size_t index)
{
    // Formed from the index in decimal between fixed control bytes. DescribeMessage puts it in
    // place of a large value, and WriteValue and WriteJson find it again by building the mark for
    // each index of later.
    return "\x01\x02" + std::to_string(index) + "\x02\x01";
}

} // namespace

// Never returns, so every caller can rely on the code after a Usage call not running.
void MapiAdmin::Usage(const std::string& message) { throw AdminError{2, message}; }

// Gives the name of a known MAPI error followed by its code in parentheses, or the code alone for
// any other HRESULT.
std::string MapiAdmin::ErrorName(HRESULT hr)
{
    static const std::map<HRESULT, const char*> names = {
        {MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND"},
        {MAPI_E_CORRUPT_STORE, "MAPI_E_CORRUPT_STORE"},
        {MAPI_E_COLLISION, "MAPI_E_COLLISION"},
        {MAPI_E_NO_ACCESS, "MAPI_E_NO_ACCESS"},
        {MAPI_E_INVALID_ENTRYID, "MAPI_E_INVALID_ENTRYID"},
        {MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER"},
        {MAPI_E_HAS_FOLDERS, "MAPI_E_HAS_FOLDERS"},
        {MAPI_E_HAS_MESSAGES, "MAPI_E_HAS_MESSAGES"},
        {MAPI_E_BUSY, "MAPI_E_BUSY"},
        {MAPI_E_VERSION, "MAPI_E_VERSION"},
        {MAPI_E_LOGON_FAILED, "MAPI_E_LOGON_FAILED"},
        {MAPI_E_CALL_FAILED, "MAPI_E_CALL_FAILED"},
        {MAPI_E_DISK_ERROR, "MAPI_E_DISK_ERROR"},
        {MAPI_E_NOT_ENOUGH_DISK, "MAPI_E_NOT_ENOUGH_DISK"},
        {MAPI_E_COMPUTED, "MAPI_E_COMPUTED"},
        {MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT"},
    };
    // Formatted as "0x" and eight upper-case hex digits. Sixteen bytes hold those ten characters
    // and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    // Profiles live in the registry: its damage reads as it does everywhere.
    if (hr == HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT) || hr == HRESULT_FROM_WIN32(ERROR_BADDB))
        return std::string("The configuration registry database is corrupt. (") + code + ")";
    // A code missing from the table, a success code included, is shown only as its hex form.
    auto it = names.find(hr);
    return it != names.end() ? std::string(it->second) + " (" + code + ")" : std::string(code);
}

// Success and warning codes pass. Only FAILED results throw, with exit code 1.
void MapiAdmin::Check(HRESULT hr, const std::string& what)
{
    if (FAILED(hr))
        throw AdminError{1, what + ": " + ErrorName(hr)};
}

// Returns the exit status: 0 on success, 1 when an operation failed, 2 on bad usage, or the code
// of a thrown AdminError.
int MapiAdmin::Run(const std::vector<std::string>& args)
{
    try {
        // With no arguments, the usage goes to the error stream and exits 2. When help is asked
        // for, it goes to the output stream and exits 0.
        if (args.empty() || args[0] == "--help" || args[0] == "help") {
            (args.empty() ? m_err : m_out) << kUsage;
            return args.empty() ? 2 : 0;
        }
        // MAPI is initialized before any command runs. Each path out of the try block below, the
        // normal one and both catches, calls MAPIUninitialize.
        Check(MAPIInitialize(nullptr), "MAPIInitialize");
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "profile")
            Profile(rest);
        else if (args[0] == "store")
            Store(rest);
        else if (args[0] == "folder")
            Folder(rest);
        else if (args[0] == "message")
            Message(rest);
        else
            Usage("unknown command \"" + args[0] + "\"");
        // Reached only when the command threw nothing. An error in any command leaves through a
        // catch instead.
        MAPIUninitialize();
        return 0;
    } catch (const AdminError& e) {
        m_err << "mapiadmin: " << e.message << "\n";
        if (e.code == 2)
            m_err << "run \"mapiadmin help\" for the commands\n";
        MAPIUninitialize();
        return e.code;
    } catch (const std::exception& e) {
        m_err << "mapiadmin: " << e.what() << "\n";
        MAPIUninitialize();
        return 1;
    }
}

// ---- profiles ----

void MapiAdmin::Profile(const std::vector<std::string>& args)
{
    // Handles list, create, delete and default. "list" takes no name, and every other subcommand
    // needs one in args[1].
    if (args.empty())
        Usage("profile: missing subcommand");
    const std::string& sub = args[0];
    // "list" with any extra argument falls through to the name checks below, and then to "bad
    // arguments".
    if (sub == "list" && args.size() == 1) {
        std::vector<std::string> names;
        std::string def;
        Check(mapi::ProfileRegistry::List(names, def), "listing profiles");
        for (const auto& n : names)
            m_out << n << (platform::EqualNoCase(n, def) ? " (default)" : "") << "\n";
        return;
    }
    if (args.size() < 2)
        Usage("profile " + sub + ": missing profile name");
    const std::string& name = args[1];
    ComPtr<IProfAdmin> admin;
    Check(MAPIAdminProfiles(0, admin.put()), "MAPIAdminProfiles");
    // create takes only the name, or the name and "--default". Any other third argument falls
    // through to "bad arguments".
    if (sub == "create" && (args.size() == 2 || (args.size() == 3 && args[2] == "--default"))) {
        std::vector<std::string> names;
        std::string def;
        // The profiles are listed before creating, so def tells whether a default existed
        // beforehand.
        Check(mapi::ProfileRegistry::List(names, def), "listing profiles");
        HRESULT hr = admin->CreateProfile(const_cast<char*>(name.c_str()), nullptr, 0, 0);
        // CreateProfile's MAPI_E_NO_ACCESS is reported as a name already in use.
        if (hr == MAPI_E_NO_ACCESS)
            throw AdminError{1, "profile \"" + name + "\" exists already"};
        Check(hr, "creating profile \"" + name + "\"");
        // The first profile, or one asked to be, becomes the default.
        if (args.size() == 3 || def.empty())
            Check(admin->SetDefaultProfile(const_cast<char*>(name.c_str()), 0), "setting the default profile");
    } else if (sub == "delete" && args.size() == 2) {
        HRESULT hr = admin->DeleteProfile(const_cast<char*>(name.c_str()), 0);
        if (hr == MAPI_E_NOT_FOUND)
            throw AdminError{1, "no profile \"" + name + "\""};
        Check(hr, "deleting profile \"" + name + "\"");
    } else if (sub == "default" && args.size() == 2) {
        HRESULT hr = admin->SetDefaultProfile(const_cast<char*>(name.c_str()), 0);
        if (hr == MAPI_E_NOT_FOUND)
            throw AdminError{1, "no profile \"" + name + "\""};
        Check(hr, "setting the default profile");
    } else {
        Usage("profile: bad arguments");
    }
}

// ---- stores ----

ComPtr<IMsgStore> MapiAdmin::OpenStore(const std::string& path, bool write)
{
    // A store marked damaged by "store check" is refused only for writing. Reads still open it.
    if (write && platform::DamageMark::IsMarked(path))
        throw AdminError{1, "\"" + path + "\" was found damaged (" + platform::DamageMark::Reason(path) +
                                ") and is no longer written; replace it with a good copy: " +
                                ErrorName(MAPI_E_CORRUPT_STORE)};
    ComPtr<IMsgStore> store;
    HRESULT hr = mapi::OpenStoreFile(path, write ? MDB_WRITE : 0, store.put());
    if (hr == MAPI_E_NOT_FOUND)
        throw AdminError{1, "no store file \"" + path + "\""};
    if (hr == MAPI_E_CORRUPT_STORE)
        throw AdminError{1, "\"" + path + "\" is not a message store (or it is damaged): " + ErrorName(hr)};
    Check(hr, "opening \"" + path + "\"");
    return store;
}

// Dispatches create, attach, access, detach, list, check and dump. Each needs at least a file or a
// profile in args[1].
void MapiAdmin::Store(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        Usage("store: missing arguments");
    const std::string& sub = args[0];
    if (sub == "create") {
        const std::string path = args[1];
        mapi::StoreKind kind = mapi::StoreKind::Personal;
        // The display name defaults to the file name without its extension. For example,
        // "mail/archive.db" gives "archive".
        std::string name = std::filesystem::path(path).stem().string(), profile;
        for (std::size_t i = 2; i < args.size(); ++i) {
            // Every option of create takes a value. The value is args[i + 1], and i is moved past
            // it.
            if (i + 1 >= args.size())
                Usage("store create: " + args[i] + " needs a value");
            const std::string& v = args[++i];
            if (args[i - 1] == "--kind") {
                if (v == "personal")
                    kind = mapi::StoreKind::Personal;
                else if (v == "mailbox")
                    kind = mapi::StoreKind::PrivateMailbox;
                else if (v == "delegate")
                    kind = mapi::StoreKind::DelegateMailbox;
                else if (v == "public")
                    kind = mapi::StoreKind::PublicFolders;
                else
                    Usage("store create: unknown kind \"" + v + "\"");
            } else if (args[i - 1] == "--name") {
                name = v;
            } else if (args[i - 1] == "--profile") {
                profile = v;
            } else {
                Usage("store create: unknown option " + args[i - 1]);
            }
        }
        // The profile is checked before the file is created, so a wrong profile name leaves no new
        // store behind.
        if (!profile.empty() && !mapi::ProfileRegistry::Exists(profile))
            throw AdminError{1, "no profile \"" + profile + "\""};
        // With ec, a path that cannot be resolved yields an empty folder, which is_directory then
        // rejects instead of throwing.
        std::error_code ec;
        const auto folder = std::filesystem::absolute(path, ec).parent_path();
        if (!std::filesystem::is_directory(folder, ec))
            Usage("store create: the folder \"" + folder.string() + "\" does not exist");
        HRESULT hr = mapi::CreateStoreFile(path, kind, platform::Utf8ToUtf16(name));
        if (hr == MAPI_E_COLLISION)
            throw AdminError{1, "\"" + path + "\" exists already"};
        if (hr == MAPI_E_NO_ACCESS)
            throw AdminError{1, "store create: the folder \"" + folder.string() + "\" cannot be written: " +
                                    ErrorName(hr)};
        Check(hr, "creating \"" + path + "\"");
        if (!profile.empty())
            Check(mapi::ProfileRegistry::AddStore(profile, path), "adding the store to \"" + profile + "\"");
        mapi::Bytes eid;
        Check(mapi::StoreEntryIdOfFile(path, eid), "reading \"" + path + "\"");
        m_out << PropertyText::Hex(eid) << "\n";
    } else if ((sub == "attach" || sub == "access") && args.size() >= 3) {
        // attach and access share this path. attach also adds the store to the profile, while
        // access only changes the limits of a store already in it.
        if (!mapi::ProfileRegistry::Exists(args[1]))
            throw AdminError{1, "no profile \"" + args[1] + "\""};
        // What the profile may not change: checked (the folders found) before anything is written.
        bool readOnly = false;
        std::vector<std::string> folderPaths;
        // "--read-only-folder" as the last argument has no value and is reported as an unknown
        // option.
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--read-only")
                readOnly = true;
            else if (args[i] == "--read-only-folder" && i + 1 < args.size())
                folderPaths.push_back(args[++i]);
            else
                Usage("store " + sub + ": unknown option " + args[i]);
        }
        std::vector<mapi::Bytes> folders;
        // Folder paths become entry IDs in a store opened read-only. A missing folder throws here,
        // before the profile is touched.
        if (!folderPaths.empty()) {
            auto store = OpenStore(args[2], false);
            for (const std::string& path : folderPaths) {
                auto folder = OpenFolderPath(store.get(), path, false);
                LPSPropValue eid = nullptr;
                Check(HrGetOneProp(folder.get(), PR_ENTRYID, &eid), "reading the folder \"" + path + "\"");
                folders.emplace_back(reinterpret_cast<const char*>(eid->Value.bin.lpb), eid->Value.bin.cb);
                MAPIFreeBuffer(eid);
            }
        }
        // For access, hr stays S_OK until SetStoreAccess.
        HRESULT hr = S_OK;
        if (sub == "attach") {
            hr = mapi::ProfileRegistry::AddStore(args[1], args[2]);
            if (hr == MAPI_E_COLLISION)
                throw AdminError{1, "the store is in \"" + args[1] + "\" already"};
            if (hr == MAPI_E_NOT_FOUND)
                throw AdminError{1, "no store file \"" + args[2] + "\""};
            if (hr == MAPI_E_CORRUPT_STORE)
                throw AdminError{1, "\"" + args[2] + "\" is not a message store (or it is damaged): " + ErrorName(hr)};
            Check(hr, "attach \"" + args[2] + "\"");
        }
        // access always rewrites the limits, so "access" without options sets read-only to false
        // with no read-only folders. attach writes limits only when some were given.
        if (sub == "access" || readOnly || !folders.empty()) {
            hr = mapi::ProfileRegistry::SetStoreAccess(args[1], args[2], readOnly, folders);
            // A failed SetStoreAccess after AddStore removes the store again, so an attach is
            // never left half done.
            if (FAILED(hr) && sub == "attach")
                mapi::ProfileRegistry::RemoveStore(args[1], args[2]); // attached with all or nothing
            if (hr == MAPI_E_NOT_FOUND)
                throw AdminError{1, "\"" + args[2] + "\" is not a store of \"" + args[1] + "\""};
            Check(hr, "setting the access to \"" + args[2] + "\"");
        }
    } else if (sub == "detach" && args.size() == 3) {
        if (!mapi::ProfileRegistry::Exists(args[1]))
            throw AdminError{1, "no profile \"" + args[1] + "\""};
        HRESULT hr = mapi::ProfileRegistry::RemoveStore(args[1], args[2]);
        if (hr == MAPI_E_NOT_FOUND)
            throw AdminError{1, "\"" + args[2] + "\" is not a store of \"" + args[1] + "\""};
        Check(hr, sub + " \"" + args[2] + "\"");
    } else if (sub == "list" && args.size() == 2) {
        std::vector<mapi::ProfileStore> stores;
        HRESULT hr = mapi::ProfileRegistry::Stores(args[1], stores);
        if (hr == MAPI_E_NOT_FOUND)
            throw AdminError{1, "no profile \"" + args[1] + "\""};
        Check(hr, "listing stores");
        // One line per store, tab-separated: display name, path, entry ID in hex, then the marks
        // that apply.
        for (const auto& s : stores) {
            m_out << platform::Utf16ToUtf8(s.displayName) << "\t" << s.path.string() << "\t"
                  << PropertyText::Hex(s.entryId) << (s.isDefault ? "\t(default)" : "");
            if (s.readOnly)
                m_out << "\t(read-only)";
            else if (!s.readOnlyFolders.empty())
                m_out << "\t(read-only folders: " << s.readOnlyFolders.size() << ")";
            m_out << "\n";
        }
    } else if (sub == "check" && args.size() == 2) {
        CheckStore(args[1]);
    } else if (sub == "dump" && (args.size() == 2 || (args.size() == 3 && args[2] == "--json"))) {
        // The dump opens the store read-only, so it also works on a store marked damaged.
        auto store = OpenStore(args[1], false);
        nlohmann::json dump;
        LPSPropValue props = nullptr;
        ULONG count = 0;
        Check(store->GetProps(nullptr, MAPI_UNICODE, &count, &props), "reading the store");
        nlohmann::json sp = nlohmann::json::object();
        for (ULONG i = 0; i < count; ++i)
            sp[PropertyText::TagName(props[i].ulPropTag)] = PropertyText::ToJson(FromSProp(props[i]));
        MAPIFreeBuffer(props);
        dump["store"] = sp;
        ComPtr<IUnknown> unk;
        ULONG type = 0;
        // An entry ID of zero length opens the store's root folder, above the top folder that
        // folder paths start from.
        Check(store->OpenEntry(0, nullptr, nullptr, 0, &type, unk.put()), "opening the root folder");
        ComPtr<IMAPIFolder> root;
        root.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
        dump["root"] = DumpFolder(store.get(), root.get(), true);
        // With "--json", the whole dump is printed as indented JSON. Otherwise the store's
        // properties are followed by an indented folder tree with its messages.
        if (args.size() == 3) {
            m_out << dump.dump(2) << "\n";
            return;
        }
        m_out << "store:\n";
        for (auto& [k, v] : dump["store"].items())
            m_out << "  " << k << " = " << (v.is_string() ? v.get<std::string>() : v.dump()) << "\n";
        // Each level of depth indents by two spaces, and messages sit two spaces deeper than their
        // folder.
        std::function<void(const nlohmann::json&, int)> print = [&](const nlohmann::json& f, int depth) {
            m_out << std::string(depth * 2, ' ') << "[" << f["name"].get<std::string>() << "]"
                  << (f.contains("class") ? " " + f["class"].get<std::string>() : "") << "  "
                  << f["messages"].size() << " message(s)\n";
            for (const auto& m : f["messages"])
                m_out << std::string(depth * 2 + 2, ' ') << "- " << m["subject"].get<std::string>() << "  ("
                      << m["class"].get<std::string>() << ", modified " << m["modified"].get<std::string>()
                      << (m["associated"].get<bool>() ? ", associated" : "") << ")\n";
            for (const auto& sub : f["folders"])
                print(sub, depth + 1);
        };
        print(dump["root"], 0);
    } else {
        Usage("store: bad arguments");
    }
}

namespace {

// The store's tables in plain words.
std::string PlainTable(const std::string& table)
{
    // Table names from DatabaseCheck's problems are shown in words with the table name kept. A
    // name not in this map is shown as is.
    static const std::map<std::string, std::string> names = {
        {"meta", "store information (table meta)"},
        {"objects", "folders, messages and their parts (table objects)"},
        {"props", "properties (table props)"},
        {"bigvalues", "large property values (table bigvalues)"},
        {"names", "named properties (table names)"},
        {"changes", "change journal (table changes)"},
        {"sqlite_sequence", "object numbers (table sqlite_sequence)"},
    };
    // An empty table never reaches this function: CheckStore prints such problems without a table
    // prefix.
    const auto it = names.find(table);
    return it != names.end() ? it->second : table;
}

} // namespace

// Checks the database first, then the damage mark, then that it opens as a store. Exits with code
// 1 for every finding other than intact, so scripts can test the result.
void MapiAdmin::CheckStore(const std::string& path)
{
    // is_regular_file with ec makes a directory, a missing path or an unreadable path all count as
    // no store file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw AdminError{1, "no store file \"" + path + "\""};
    // check.database is false when the file is not a database at all. Lines() then holds the
    // reason, and its first line is quoted.
    const auto check = platform::registry::DatabaseCheck::Run(path);
    if (!check.database)
        throw AdminError{1, "\"" + path + "\" is not a message store (" + check.Lines().front() + ")"};
    // A damaged store is marked before anything is printed. From then on OpenStore refuses to
    // write it, until the mark is removed by hand.
    if (check.Damaged()) {
        platform::DamageMark::Mark(path, check.Lines().front(), check.damagedTables);
        m_out << path << " is damaged:\n";
        for (const auto& problem : check.problems)
            m_out << "  " << (problem.table.empty() ? "" : PlainTable(problem.table) + ": ") << problem.text
                  << "\n";
        m_out << "It is no longer written; replace it with a good copy.\n";
        throw AdminError{1, "\"" + path + "\" is damaged: " + ErrorName(MAPI_E_CORRUPT_STORE)};
    }
    // An interrupted check neither marks nor clears anything, and it asks for another try.
    if (!check.unfinished.empty())
        throw AdminError{1, "the check of \"" + path + "\" could not finish (" + check.unfinished + "); try again"};
    // A clean database check does not clear an earlier mark. The user must remove the mark file,
    // whose path is printed.
    if (platform::DamageMark::IsMarked(path)) {
        m_out << "SQLite's check finds " << path << " intact, but it was found damaged before ("
              << platform::DamageMark::Reason(path) << ") and is not written. Replace it with a good copy, or remove "
              << platform::DamageMark::PathOf(path).string() << " if you are sure it is sound.\n";
        throw AdminError{1, "\"" + path + "\" is marked damaged: " + ErrorName(MAPI_E_CORRUPT_STORE)};
    }
    // Opened read-only, only to prove that the sound database is also a message store.
    ComPtr<IMsgStore> store;
    const HRESULT hr = mapi::OpenStoreFile(path, 0, store.put());
    if (hr == MAPI_E_CORRUPT_STORE)
        throw AdminError{1, "\"" + path + "\" is a sound database but not a message store: " + ErrorName(hr)};
    Check(hr, "opening \"" + path + "\"");
    m_out << path << " is intact.\n";
}

// Builds the JSON of a folder and, recursively, of all folders below it: name, optional class,
// entry ID, messages (only when withMessages is true) and subfolders.
nlohmann::json MapiAdmin::DumpFolder(IMsgStore* store, IMAPIFolder* folder, bool withMessages)
{
    nlohmann::json f;
    LPSPropValue v = nullptr;
    // A folder without a display name gets an empty name, because the text output uses f["name"]
    // as a string.
    f["name"] = SUCCEEDED(HrGetOneProp(folder, PR_DISPLAY_NAME_A, &v)) ? std::string(v->Value.lpszA) : std::string();
    MAPIFreeBuffer(v);
    if (SUCCEEDED(HrGetOneProp(folder, PR_CONTAINER_CLASS_A, &v)))
        f["class"] = v->Value.lpszA;
    MAPIFreeBuffer(v);
    v = nullptr;
    if (SUCCEEDED(HrGetOneProp(folder, PR_ENTRYID, &v)))
        f["entryid"] = PropertyText::Hex(mapi::Bytes(reinterpret_cast<char*>(v->Value.bin.lpb), v->Value.bin.cb));
    MAPIFreeBuffer(v);
    f["messages"] = nlohmann::json::array();
    // The normal contents table comes first and then the associated one. Each message's
    // "associated" tells which table it came from.
    if (withMessages) {
        // Each pass asks for the four columns in the order used below: entry ID, subject, class,
        // modification time.
        for (ULONG assoc : {0u, static_cast<ULONG>(MAPI_ASSOCIATED)}) {
            ComPtr<IMAPITable> table;
            Check(folder->GetContentsTable(assoc, table.put()), "reading a contents table");
            SizedSPropTagArray(4, cols) = {4, {PR_ENTRYID, PR_SUBJECT_A, PR_MESSAGE_CLASS_A, PR_LAST_MODIFICATION_TIME}};
            LPSRowSet rows = nullptr;
            Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows),
                  "reading messages");
            // A missing column comes back with another property type (an error value), so each
            // text is checked by type and missing ones become "".
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SPropValue* p = rows->aRow[i].lpProps;
                nlohmann::json m;
                m["entryid"] = PropertyText::Hex(mapi::Bytes(reinterpret_cast<char*>(p[0].Value.bin.lpb), p[0].Value.bin.cb));
                // Only PT_STRING8 values are shown. A subject stored only as Unicode would show as
                // empty here.
                m["subject"] = PROP_TYPE(p[1].ulPropTag) == PT_STRING8 ? p[1].Value.lpszA : "";
                m["class"] = PROP_TYPE(p[2].ulPropTag) == PT_STRING8 ? p[2].Value.lpszA : "";
                m["modified"] = PROP_TYPE(p[3].ulPropTag) == PT_SYSTIME ? PropertyText::ToText(FromSProp(p[3])) : "";
                m["associated"] = assoc != 0;
                f["messages"].push_back(m);
            }
            FreeProws(rows);
        }
    }
    // Every folder gets a "folders" array, empty when it has none, so the print lambdas can loop
    // over it without a check.
    f["folders"] = nlohmann::json::array();
    ComPtr<IMAPITable> table;
    Check(folder->GetHierarchyTable(0, table.put()), "reading a hierarchy table");
    SizedSPropTagArray(1, cols) = {1, {PR_ENTRYID}};
    LPSRowSet rows = nullptr;
    Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows),
          "reading folders");
    // Each subfolder is opened by entry ID and described with the same withMessages. A subfolder
    // that fails to open ends the whole dump with an error.
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SBinary& e = rows->aRow[i].lpProps[0].Value.bin;
        ComPtr<IUnknown> unk;
        ULONG type = 0;
        Check(store->OpenEntry(e.cb, reinterpret_cast<LPENTRYID>(e.lpb), nullptr, 0, &type, unk.put()),
              "opening a folder");
        f["folders"].push_back(DumpFolder(store, static_cast<IMAPIFolder*>(unk.get()), withMessages));
    }
    FreeProws(rows);
    return f;
}

// ---- folders ----

ComPtr<IMAPIFolder> MapiAdmin::OpenFolderPath(IMsgStore* store, const std::string& path, bool write)
{
    // Paths start at the store's top folder (PR_IPM_SUBTREE_ENTRYID), not at the root that "store
    // dump" starts from.
    LPSPropValue sub = nullptr;
    Check(HrGetOneProp(store, PR_IPM_SUBTREE_ENTRYID, &sub), "reading the store's top folder");
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    HRESULT hr = store->OpenEntry(sub->Value.bin.cb, reinterpret_cast<LPENTRYID>(sub->Value.bin.lpb), nullptr,
                                  write ? MAPI_MODIFY : 0, &type, unk.put());
    MAPIFreeBuffer(sub);
    Check(hr, "opening the store's top folder");
    ComPtr<IMAPIFolder> folder;
    folder.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
    std::string walked;
    // An empty path returns the top folder itself. Each name goes one level down, and walked holds
    // the path so far for the error message.
    for (const auto& part : SplitPath(path)) {
        walked += "/" + part;
        ComPtr<IMAPITable> table;
        Check(folder->GetHierarchyTable(0, table.put()), "reading folders");
        SizedSPropTagArray(2, cols) = {2, {PR_ENTRYID, PR_DISPLAY_NAME_A}};
        LPSRowSet rows = nullptr;
        Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows),
              "reading folders");
        ComPtr<IMAPIFolder> next;
        // Names match without regard to case. The first match that opens wins, and a match that
        // fails to open lets the search go on.
        for (ULONG i = 0; i < rows->cRows && !next; ++i) {
            const SPropValue* p = rows->aRow[i].lpProps;
            // Only PT_STRING8 display names are compared. A row whose name is missing cannot
            // match.
            if (PROP_TYPE(p[1].ulPropTag) == PT_STRING8 && platform::EqualNoCase(p[1].Value.lpszA, part)) {
                hr = store->OpenEntry(p[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(p[0].Value.bin.lpb), nullptr,
                                      write ? MAPI_MODIFY : 0, &type, unk.put());
                if (SUCCEEDED(hr))
                    next.Attach(static_cast<IMAPIFolder*>(unk.Detach()));
            }
        }
        FreeProws(rows);
        // The error names the first level that was missing. For example, with "/Inbox/Sub/Deep"
        // and no "Sub", it says "/Inbox/Sub".
        if (!next)
            throw AdminError{1, "no folder \"" + walked + "\""};
        folder = next;
    }
    return folder;
}

// Handles create, delete and list. Paths are those of SplitPath, below the top folder.
void MapiAdmin::Folder(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        Usage("folder: missing arguments");
    const std::string& sub = args[0];
    if (sub == "create" && args.size() == 3) {
        auto store = OpenStore(args[1], true);
        auto parts = SplitPath(args[2]);
        if (parts.empty())
            Usage("folder create: empty folder path");
        // Every name but the last makes the parent's path. For example, "A/B/C" creates "C" in
        // "/A/B", and a single name creates in the top folder.
        std::string parentPath;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            parentPath += "/" + parts[i];
        auto parent = OpenFolderPath(store.get(), parentPath, true);
        ComPtr<IMAPIFolder> created;
        HRESULT hr = parent->CreateFolder(FOLDER_GENERIC, const_cast<char*>(parts.back().c_str()), nullptr, nullptr, 0,
                                          created.put());
        if (hr == MAPI_E_COLLISION)
            throw AdminError{1, "folder \"" + args[2] + "\" exists already"};
        Check(hr, "creating folder \"" + args[2] + "\"");
        LPSPropValue eid = nullptr;
        Check(HrGetOneProp(created.get(), PR_ENTRYID, &eid), "reading the new folder");
        m_out << PropertyText::Hex(mapi::Bytes(reinterpret_cast<char*>(eid->Value.bin.lpb), eid->Value.bin.cb)) << "\n";
        MAPIFreeBuffer(eid);
    } else if (sub == "delete" && args.size() == 3) {
        // Both delete and create open the store for writing, so a store marked damaged refuses
        // them.
        auto store = OpenStore(args[1], true);
        auto parts = SplitPath(args[2]);
        if (parts.empty())
            Usage("folder delete: the top folder cannot be deleted");
        // The folder itself is opened first, so a missing folder is reported before its parent is
        // looked at.
        auto folder = OpenFolderPath(store.get(), args[2], true);
        std::string parentPath;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            parentPath += "/" + parts[i];
        auto parent = OpenFolderPath(store.get(), parentPath, true);
        LPSPropValue eid = nullptr;
        Check(HrGetOneProp(folder.get(), PR_ENTRYID, &eid), "reading the folder");
        HRESULT hr = parent->DeleteFolder(eid->Value.bin.cb, reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb), 0,
                                          nullptr, DEL_FOLDERS | DEL_MESSAGES);
        MAPIFreeBuffer(eid);
        Check(hr, "deleting folder \"" + args[2] + "\"");
    } else if (sub == "list" && args.size() >= 2 && args.size() <= 4) {
        // Any argument other than "--json" is taken as the path, so the last one given wins.
        // Without a path, the tree starts at the top folder.
        bool json = false;
        std::string path;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--json")
                json = true;
            else
                path = args[i];
        }
        auto store = OpenStore(args[1], false);
        auto folder = OpenFolderPath(store.get(), path, false);
        nlohmann::json tree = DumpFolder(store.get(), folder.get(), false);
        if (json) {
            m_out << tree.dump(2) << "\n";
            return;
        }
        std::function<void(const nlohmann::json&, const std::string&)> print = [&](const nlohmann::json& f,
                                                                                   const std::string& prefix) {
            for (const auto& sub : f["folders"]) {
                const std::string p = prefix + "/" + sub["name"].get<std::string>();
                m_out << p << (sub.contains("class") ? "\t" + sub["class"].get<std::string>() : "") << "\n";
                print(sub, p);
            }
        };
        print(tree, "");
    } else {
        Usage("folder: bad arguments");
    }
}

// ---- messages ----

ComPtr<IMessage> MapiAdmin::OpenMessage(IMsgStore* store, const std::string& entryIdHex, bool write)
{
    mapi::Bytes eid;
    // An empty or non-hex entry ID is a usage error and is never passed to OpenEntry.
    if (!PropertyText::FromHex(entryIdHex, eid) || eid.empty())
        Usage("\"" + entryIdHex + "\" is not an entry ID (hexadecimal text)");
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    HRESULT hr = store->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), nullptr,
                                  write ? MAPI_MODIFY : 0, &type, unk.put());
    if (hr == MAPI_E_NOT_FOUND)
        throw AdminError{1, "no message with entry ID " + entryIdHex};
    if (hr == MAPI_E_INVALID_ENTRYID)
        throw AdminError{1, "entry ID " + entryIdHex + " is not one of this store"};
    Check(hr, "opening the message");
    // Entry IDs of folders or of the store pass OpenEntry, so the object's type is checked before
    // the cast to IMessage.
    if (type != MAPI_MESSAGE)
        throw AdminError{1, "entry ID " + entryIdHex + " is not a message"};
    ComPtr<IMessage> msg;
    msg.Attach(static_cast<IMessage*>(unk.Detach()));
    return msg;
}

// Returns the pieces a placeholder stands for, or null for anything else. A value counts only when
// it is exactly mark followed by an index in range.
std::deque<std::string>* MapiAdmin::LongStrings::Of(const nlohmann::json& value)
{
    if (!value.is_string())
        return nullptr;
    const std::string& text = value.get_ref<const std::string&>();
    // An empty mark means ReadMessageJson has not run, so nothing is a placeholder.
    if (mark.empty() || text.rfind(mark, 0) != 0)
        return nullptr;
    // strtoul stops at the first non-digit. The comparison below then requires the text to be mark
    // plus that index and nothing more, so "…3x" or "…03" is not taken as index 3.
    const std::size_t index = std::strtoul(text.c_str() + mark.size(), nullptr, 10);
    // The mark begins with a NUL, which JsonText refuses in real texts. An input string could only
    // be taken for a placeholder by spelling out the NUL and the random number.
    return index < texts.size() && text == mark + std::to_string(index) ? &texts[index] : nullptr;
}

// Replaces each placeholder with its whole text, except for the top-level "subject", "body" and
// "class". Those stay placeholders, so ParseMessageJson can stream them into the message piece by
// piece.
void MapiAdmin::LongStrings::Restore(nlohmann::json& value, bool top)
{
    if (auto* pieces = Of(value)) {
        std::string whole;
        for (const std::string& piece : *pieces)
            whole += piece;
        value = std::move(whole);
        pieces->clear();
        return;
    }
    // A placeholder is restored only once. Its pieces are cleared afterwards, so a later Of on the
    // same index yields an empty deque.
    if (value.is_object()) {
        for (auto& [key, item] : value.items())
            if (!top || (key != "subject" && key != "body" && key != "class"))
                Restore(item, false);
    } else if (value.is_array()) {
        for (auto& item : value)
            Restore(item, false);
    }
}

// Reads a message JSON. The JSON reader would hold a long string three times over while it
// reads it (as read, as decoded and as the value): strings of kTextPiece bytes or more are
// therefore decoded here a piece at a time, and the JSON read keeps a placeholder for each.
nlohmann::json MapiAdmin::ReadMessageJson(std::istream& in, LongStrings& longs)
{
    // A fresh random number for each read makes the mark differ from run to run.
    longs.mark = std::string(1, '\0') + "long " + std::to_string(std::random_device{}()) + " ";
    std::string json, raw;
    bool inString = false, escaped = false;
    // Scans the input once and tracks whether it is inside a string and whether the last character
    // was an unescaped backslash. Only string contents are buffered in raw, and everything else is
    // copied to json as it comes.
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        const char c = *it;
        // The opening quote itself goes into json, so a short string can be copied back as raw
        // plus the closing quote.
        if (!inString) {
            json += c;
            inString = c == '"';
            continue;
        }
        // An escaped quote (\") is kept as part of the string. A doubled backslash clears escaped,
        // so in \\" the quote ends the string.
        if (escaped || c != '"') {
            raw += c;
            escaped = !escaped && c == '\\';
            continue;
        }
        inString = false;
        // A string under kTextPiece bytes of raw text, escapes counted, is left for the JSON
        // reader as it stands.
        if (raw.size() < kTextPiece) {
            json += raw;
            json += '"';
        } else {
            // For example, 3 MiB of plain ASCII text becomes three pieces of 1 MiB. Escapes and
            // multi-byte characters can shift each end back, as PieceEnd allows.
            std::deque<std::string> pieces;
            for (std::size_t at = 0; at < raw.size();) {
                const std::size_t stop = PieceEnd(raw, at, at + kTextPiece);
                // Each piece is decoded by parsing it as a JSON string of its own, which works
                // because PieceEnd never splits an escape. A bad escape throws a JSON exception,
                // which ParseMessageOptions reports.
                pieces.push_back(nlohmann::json::parse("\"" + raw.substr(at, stop - at) + "\"").get<std::string>());
                at = stop;
            }
            longs.texts.push_back(std::move(pieces));
            json.pop_back(); // the opening quote: the placeholder comes as a JSON string
            json += nlohmann::json(longs.mark + std::to_string(longs.texts.size() - 1)).dump();
        }
        raw = std::string();
    }
    // Left open, the text reaches the parser without its closing quote, and the parser reports the
    // error.
    if (inString)
        json += raw; // unterminated: the reader says so
    nlohmann::json j = nlohmann::json::parse(json);
    longs.Restore(j, true);
    return j;
}

// Adds the contents of a message JSON object to draft. Any unknown key, or any value of the wrong
// kind, is a usage error.
void MapiAdmin::ParseMessageJson(const nlohmann::json& j, LongStrings& longs, MessageSpec& draft)
{
    if (!j.is_object())
        Usage("the message JSON must be an object");
    std::string error;
    // Placeholders become longTexts under their Unicode tag, streamed by ApplyMessage. Short texts
    // become PT_STRING8 entries of texts, the same as the command-line options.
    auto text = [&](const char* key, ULONG tag) {
        if (!j.contains(key))
            return;
        const std::string what = std::string("\"") + key + "\"";
        // A long text is checked for NUL characters piece by piece, the same rule JsonText applies
        // to short ones.
        if (auto* pieces = longs.Of(j[key])) {
            for (const std::string& piece : *pieces)
                if (piece.find('\0') != std::string::npos)
                    throw AdminError{2, what + " holds a NUL character"};
            draft.longTexts.push_back({tag, std::move(*pieces)});
            return;
        }
        // CHANGE_PROP_TYPE keeps the property ID and sets the type to PT_STRING8, to match what
        // ApplyMessage sets through Value.lpszA.
        draft.texts.emplace_back(CHANGE_PROP_TYPE(tag, PT_STRING8), JsonText(j[key], what));
    };
    text("subject", PR_SUBJECT_W);
    text("body", PR_BODY_W);
    text("class", PR_MESSAGE_CLASS_W);
    // The three texts were handled above and are skipped here. All keys of the object are checked,
    // so a misspelt key is an error.
    for (const auto& [key, value] : j.items()) {
        if (key == "subject" || key == "body" || key == "class")
            continue;
        if (key == "associated") {
            if (!value.is_boolean())
                Usage("\"associated\" must be true or false");
            draft.associated = value.get<bool>();
        } else if (key == "props") {
            if (!value.is_object())
                Usage("\"props\" must be an object of tag names and values");
            for (const auto& [tagText, v] : value.items()) {
                ULONG tag = 0;
                mapi::PropValue pv;
                if (!PropertyText::ParseTag(tagText, tag, error) || !PropertyText::ParseJson(tag, v, pv, error))
                    Usage(error);
                draft.props.push_back(pv);
            }
        } else if (key == "named") {
            if (!value.is_array())
                Usage("\"named\" must be a list");
            // Each entry needs "set", one of "name" or "id", "type" and "value". When both "name"
            // and "id" are present, "name" is used.
            for (const auto& n : value) {
                MessageSpec::Named named{};
                if (!n.is_object() || !n.contains("set") || !n["set"].is_string() ||
                    !PropertyText::ParseSet(n["set"].get<std::string>(), named.set))
                    Usage("a named property needs \"set\" (a GUID or a set name)");
                // A name is stored as UTF-16 for GetIDsFromNames.
                if (n.contains("name") && n["name"].is_string()) {
                    named.kind = MNID_STRING;
                    named.name = platform::Utf8ToUtf16(JsonText(n["name"], "a named property's \"name\""));
                    if (named.name.empty())
                        Usage("a named property's \"name\" is empty");
                } else if (n.contains("id") && n["id"].is_number()) {
                    named.kind = MNID_ID;
                    // Both signed and unsigned forms of the same 32 bits are accepted. For
                    // example, -1 and 4294967295 both give the ID 0xFFFFFFFF.
                    named.id = static_cast<LONG>(static_cast<std::uint32_t>(
                        JsonInteger(n["id"], INT32_MIN, UINT32_MAX, "a named property's \"id\"")));
                } else {
                    Usage("a named property needs \"name\" (text) or \"id\" (a number)");
                }
                if (!n.contains("type") || !n["type"].is_string() ||
                    !PropertyText::ParseType(n["type"].get<std::string>(), named.type))
                    Usage("a named property needs a \"type\"");
                if (!n.contains("value"))
                    Usage("a named property needs a \"value\"");
                named.jsonValue = n["value"];
                named.fromJson = true;
                draft.named.push_back(named);
            }
        } else if (key == "attachments") {
            if (!value.is_array())
                Usage("\"attachments\" must be a list");
            for (const auto& a : value) {
                if (!a.is_object() || !a.contains("file") || !a["file"].is_string())
                    Usage("an attachment needs \"file\"");
                draft.attachments.push_back({JsonText(a["file"], "an attachment's \"file\""),
                                            a.contains("name") ? JsonText(a["name"], "an attachment's \"name\"")
                                                               : std::string()});
            }
        } else if (key == "recipients") {
            if (!value.is_array())
                Usage("\"recipients\" must be a list");
            for (const auto& r : value) {
                if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
                    Usage("a recipient needs \"name\"");
                // The recipient type defaults to "to". Any type other than to, cc or bcc maps to 0
                // and is refused.
                const std::string kind = r.contains("type") && r["type"].is_string() ? r["type"].get<std::string>() : "to";
                ULONG type = kind == "to" ? MAPI_TO : kind == "cc" ? MAPI_CC : kind == "bcc" ? MAPI_BCC : 0;
                if (!type)
                    Usage("recipient type must be to, cc or bcc");
                const std::string name = JsonText(r["name"], "a recipient's \"name\"");
                if (name.empty())
                    Usage("a recipient's \"name\" is empty");
                draft.recipients.push_back(
                    {name, r.contains("address") ? JsonText(r["address"], "a recipient's \"address\"") : std::string(),
                     type});
            }
        } else {
            Usage("unknown key \"" + key + "\" in the message JSON");
        }
    }
}

// Reads message options from args[from] on. Options and JSON add to one MessageSpec in the order
// given, so later texts and properties are set after earlier ones.
MapiAdmin::MessageSpec MapiAdmin::ParseMessageOptions(const std::vector<std::string>& args, std::size_t from,
                                                      bool allowAssociated)
{
    MessageSpec draft;
    std::string error;
    // Each option except "--associated" takes the next argument as its value.
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--associated") {
            if (!allowAssociated)
                Usage("--associated applies to new messages only");
            draft.associated = true;
            continue;
        }
        // A value-taking option at the very end is a usage error.
        if (i + 1 >= args.size())
            Usage(opt + " needs a value");
        const std::string& v = args[++i];
        if (opt == "--subject")
            draft.texts.emplace_back(PR_SUBJECT_A, v);
        else if (opt == "--body")
            draft.texts.emplace_back(PR_BODY_A, v);
        else if (opt == "--class")
            draft.texts.emplace_back(PR_MESSAGE_CLASS_A, v);
        else if (opt == "--prop") {
            // The first '=' divides tag from value, so the value may itself contain '='.
            const auto eq = v.find('=');
            ULONG tag = 0;
            mapi::PropValue pv;
            if (eq == std::string::npos)
                Usage("--prop needs <tag>=<value>");
            if (!PropertyText::ParseTag(v.substr(0, eq), tag, error) ||
                !PropertyText::ParseText(tag, v.substr(eq + 1), pv, error))
                Usage(error);
            draft.props.push_back(pv);
        } else if (opt == "--named") {
            // <set>/<name or #id>/<type>=<value>
            const auto eq = v.find('=');
            const auto s1 = v.find('/');
            // s1 is the first '/' and s2 the last '/' before '='. For "S/N/T=V", s1 is 1, s2 is 3
            // and eq is 5, which gives the name "N", the type "T" and the value "V". A name may
            // hold '/', and with only one '/' s2 equals s1 and is refused.
            const auto s2 = eq == std::string::npos ? std::string::npos : v.rfind('/', eq);
            if (eq == std::string::npos || s1 == std::string::npos || s2 == s1)
                Usage("--named needs <set>/<name or #id>/<type>=<value>");
            MessageSpec::Named named{};
            if (!PropertyText::ParseSet(v.substr(0, s1), named.set))
                Usage("unknown property set \"" + v.substr(0, s1) + "\"");
            const std::string name = v.substr(s1 + 1, s2 - s1 - 1);
            // "#" starts a numeric ID. strtoll with base 0 reads "#16", "#0x10" and "#020" as the
            // same number.
            if (!name.empty() && name[0] == '#') {
                char* end = nullptr;
                errno = 0;
                // Rejects "#" alone, anything after the number, overflow, and values outside the
                // signed or unsigned 32-bit range. The value is then cast the same way as a JSON
                // "id".
                const long long id = std::strtoll(name.c_str() + 1, &end, 0);
                if (name.size() == 1 || *end || errno == ERANGE || id < INT32_MIN || id > UINT32_MAX)
                    Usage("bad named property id \"" + name + "\" (a number from 0 to 0xFFFFFFFF)");
                named.id = static_cast<LONG>(static_cast<std::uint32_t>(id));
                named.kind = MNID_ID;
            } else if (!name.empty()) {
                named.kind = MNID_STRING;
                named.name = platform::Utf8ToUtf16(name);
            } else {
                Usage("--named: empty property name");
            }
            if (!PropertyText::ParseType(v.substr(s2 + 1, eq - s2 - 1), named.type))
                Usage("unknown type \"" + v.substr(s2 + 1, eq - s2 - 1) + "\"");
            named.textValue = v.substr(eq + 1);
            draft.named.push_back(named);
        } else if (opt == "--attach") {
            // The path ends at the first '='. Without '=', the name is empty and ApplyMessage uses
            // the file name.
            const auto eq = v.find('=');
            draft.attachments.push_back({v.substr(0, eq), eq == std::string::npos ? std::string() : v.substr(eq + 1)});
        } else if (opt == "--to") {
            // A colon at 0 would leave an empty name. Without a colon, the whole value is the name
            // and there is no address.
            const auto colon = v.find(':');
            if (colon == 0 || v.empty())
                Usage("--to needs <name>[:<address>] with a name");
            draft.recipients.push_back(
                {v.substr(0, colon), colon == std::string::npos ? std::string() : v.substr(colon + 1), MAPI_TO});
        } else if (opt == "--json") {
            // The JSON comes from a file or, with "-", from standard input. Placeholders for long
            // strings stay valid in longs until ParseMessageJson has used them.
            nlohmann::json j;
            LongStrings longs;
            try {
                if (v == "-") {
                    j = ReadMessageJson(std::cin, longs);
                } else {
                    std::ifstream in(v, std::ios::binary);
                    if (!in)
                        throw AdminError{2, "cannot read \"" + v + "\""};
                    j = ReadMessageJson(in, longs);
                }
            } catch (const nlohmann::json::exception& e) {
                // The library's words without its "[json.exception....]" prefix.
                std::string what = e.what();
                // The prefix is cut only when it starts the text and is closed by "] ". Otherwise
                // the library's whole message is kept.
                if (const auto end = what.find("] "); what.rfind("[json.exception", 0) == 0 && end != std::string::npos)
                    what.erase(0, end + 2);
                Usage("bad JSON in \"" + v + "\": " + what +
                      (e.id == 406 ? " (a number too large to hold)" : ""));
            }
            ParseMessageJson(j, longs, draft);
        } else {
            Usage("unknown option " + opt);
        }
    }
    // Every attachment must be readable before anything is written.
    for (const auto& a : draft.attachments) {
        // Opening each file proves it is readable now. ApplyMessage reads it again when it writes
        // the attachment.
        std::ifstream in(a.path, std::ios::binary);
        if (!in)
            Usage("cannot read attachment \"" + a.path + "\"");
    }
    return draft;
}

// Writes draft in a fixed order: short texts, long texts, properties and named properties,
// attachments, recipients. Then one SaveChanges keeps the message open. A failure at any step
// throws before SaveChanges.
void MapiAdmin::ApplyMessage(IMessage* msg, MessageSpec& draft)
{
    // texts points into draft's strings, so draft must outlive the SetProps call.
    if (!draft.texts.empty()) {
        // Set first, so that a --prop of the same tag has the last word.
        std::vector<SPropValue> texts(draft.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i].ulPropTag = draft.texts[i].first;
            texts[i].Value.lpszA = const_cast<char*>(draft.texts[i].second.c_str());
        }
        Check(msg->SetProps(static_cast<ULONG>(texts.size()), texts.data(), nullptr), "setting properties");
    }
    for (auto& text : draft.longTexts) {
        // Sized first (from a count of its UTF-16 form), so that the value grows in place.
        ULARGE_INTEGER size{};
        // UTF-16 bytes are counted by converting each piece, one at a time, so the whole text is
        // never held converted.
        for (const std::string& piece : text.pieces)
            size.QuadPart += platform::Utf8ToUtf16(piece).size() * sizeof(char16_t);
        ComPtr<IStream> stream;
        Check(msg->OpenProperty(CHANGE_PROP_TYPE(text.tag, PT_UNICODE), &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                reinterpret_cast<LPUNKNOWN*>(stream.put())),
              "setting properties");
        Check(stream->SetSize(size), "setting properties");
        // Each piece is popped once written, so the UTF-8 text is freed as the stream grows.
        while (!text.pieces.empty()) {
            const std::u16string wide = platform::Utf8ToUtf16(text.pieces.front());
            text.pieces.pop_front();
            Check(stream->Write(wide.data(), static_cast<ULONG>(wide.size() * sizeof(char16_t)), nullptr),
                  "setting properties");
        }
        Check(stream->Commit(0), "setting properties");
    }
    // Named properties join the explicit properties in a single SetProps, after them.
    std::vector<mapi::PropValue> values = draft.props;
    std::string error;
    // A named property's tag is known only after GetIDsFromNames, so its value is parsed here and
    // not when the options were read.
    for (const auto& n : draft.named) {
        MAPINAMEID id{const_cast<GUID*>(&n.set), n.kind, {}};
        if (n.kind == MNID_ID)
            id.Kind.lID = n.id;
        else
            id.Kind.lpwstrName = const_cast<WCHAR*>(n.name.c_str());
        LPMAPINAMEID list = &id;
        LPSPropTagArray tags = nullptr;
        // MAPI_CREATE assigns an ID to a name the store does not yet know.
        Check(msg->GetIDsFromNames(1, &list, MAPI_CREATE, &tags), "resolving a named property");
        // The store gives the ID, and the option or JSON gives the type. For example, an assigned
        // 0x8005 with PT_LONG gives PROP_TAG(PT_LONG, 0x8005).
        const ULONG tag = PROP_TAG(n.type, PROP_ID(tags->aulPropTag[0]));
        MAPIFreeBuffer(tags);
        mapi::PropValue pv;
        // A value that does not fit the type, such as text for a PT_LONG, is a usage error at this
        // point, before any of these properties are set.
        if (!(n.fromJson ? PropertyText::ParseJson(tag, n.jsonValue, pv, error)
                         : PropertyText::ParseText(tag, n.textValue, pv, error)))
            Usage(error);
        values.push_back(pv);
    }
    // All values are converted into one buffer from MAPIAllocateBuffer and set in one call, so
    // SetProps reports problems for all of them together.
    if (!values.empty()) {
        void* block = nullptr;
        Check(MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * values.size()), &block), "memory");
        auto* sv = static_cast<LPSPropValue>(block);
        HRESULT hr = S_OK;
        // The conversion stops at the first failure. SetProps is then skipped, and Check below
        // reports that result.
        for (std::size_t i = 0; i < values.size() && SUCCEEDED(hr); ++i)
            hr = values[i].ToSPropValue(values[i].tag(), sv[i], block);
        LPSPropProblemArray problems = nullptr;
        if (SUCCEEDED(hr))
            hr = msg->SetProps(static_cast<ULONG>(values.size()), sv, &problems);
        std::string bad;
        // Per-property problems are gathered as "TAG (error)" and joined by commas. They are
        // reported only after the call result is checked.
        if (problems) {
            for (ULONG i = 0; i < problems->cProblem; ++i)
                bad += (bad.empty() ? "" : ", ") + PropertyText::TagName(problems->aProblem[i].ulPropTag) + " (" +
                       ErrorName(problems->aProblem[i].scode) + ")";
            MAPIFreeBuffer(problems);
        }
        // Freed before either throw below, so no path out of this block keeps the buffer.
        MAPIFreeBuffer(block);
        Check(hr, "setting properties");
        if (!bad.empty())
            throw AdminError{1, "these properties cannot be set: " + bad};
    }
    for (const auto& a : draft.attachments) {
        // The whole attachment file is read into memory and set as one binary value.
        const std::string data = ReadFile(a.path);
        // Without a given name, the attachment is named after the file's last path part.
        const std::string name = a.name.empty() ? std::filesystem::path(a.path).filename().string() : a.name;
        ComPtr<IAttach> att;
        ULONG num = 0;
        Check(msg->CreateAttach(nullptr, 0, &num, att.put()), "adding an attachment");
        SPropValue p[4] = {};
        p[0].ulPropTag = PR_ATTACH_METHOD;
        p[0].Value.l = ATTACH_BY_VALUE;
        p[1].ulPropTag = PR_ATTACH_LONG_FILENAME_A;
        p[1].Value.lpszA = const_cast<char*>(name.c_str());
        p[2].ulPropTag = PR_DISPLAY_NAME_A;
        p[2].Value.lpszA = const_cast<char*>(name.c_str());
        p[3].ulPropTag = PR_ATTACH_DATA_BIN;
        p[3].Value.bin = {static_cast<ULONG>(data.size()), reinterpret_cast<LPBYTE>(const_cast<char*>(data.data()))};
        Check(att->SetProps(4, p, nullptr), "writing an attachment");
        Check(att->SaveChanges(0), "saving an attachment");
    }
    for (const auto& r : draft.recipients) {
        SPropValue p[4] = {};
        p[0].ulPropTag = PR_DISPLAY_NAME_A;
        p[0].Value.lpszA = const_cast<char*>(r.name.c_str());
        p[1].ulPropTag = PR_RECIPIENT_TYPE;
        p[1].Value.l = static_cast<LONG>(r.type);
        p[2].ulPropTag = PR_EMAIL_ADDRESS_A;
        p[2].Value.lpszA = const_cast<char*>(r.address.c_str());
        p[3].ulPropTag = PR_ADDRTYPE_A;
        p[3].Value.lpszA = const_cast<char*>("SMTP");
        // Without an address, only the first two properties (name and type) are passed, so no
        // empty address or address type is set.
        SRowSet list{1, {{0, r.address.empty() ? 2u : 4u, p}}};
        Check(msg->ModifyRecipients(MODRECIP_ADD, &list), "adding a recipient");
    }
    // KEEP_OPEN_READWRITE leaves msg open, so "message create" can still read the new entry ID
    // afterwards.
    Check(msg->SaveChanges(KEEP_OPEN_READWRITE), "saving the message");
}

// Describes a message as JSON: "props" by tag name, "named" with set, name or ID, type and value,
// "attachments" and "recipients". With later given, large values are left as marks, and later
// holds their tags in the order of their marks.
nlohmann::json MapiAdmin::DescribeMessage(IMessage* msg, std::vector<ULONG>* later)
{
    nlohmann::json m;
    // Text and binary values come through streams (a body may be large: with `later`, one of
    // kLaterFrom bytes and more is only marked, to be written out from the message); the others,
    // and those the message has no stream of, in one GetProps.
    constexpr std::uint64_t kLaterFrom = 64 * 1024;
    // Values read from streams, by tag. others collects the tags that must come from GetProps, and
    // order keeps the property list's order for the output.
    std::map<ULONG, nlohmann::json> streamed;
    std::vector<ULONG> others, order;
    {
        LPSPropTagArray list = nullptr;
        Check(msg->GetPropList(MAPI_UNICODE, &list), "reading the message");
        for (ULONG i = 0; i < list->cValues; ++i) {
            const ULONG tag = list->aulPropTag[i];
            // Object properties, such as attachment data reached through tables, are left out of
            // the description.
            if (PROP_TYPE(tag) == PT_OBJECT)
                continue;
            // Only text and binary tags are probed for a stream. Every other type keeps hr at
            // S_FALSE and goes to others.
            order.push_back(tag);
            std::string text;
            HRESULT hr = S_FALSE;
            std::uint64_t size = 0;
            if (PROP_TYPE(tag) == PT_UNICODE || PROP_TYPE(tag) == PT_BINARY)
                hr = StreamedText(msg, tag, {}, &size);
            // With later, a large value is marked and its tag recorded, and nothing is read now.
            // The mark's index is its position in later.
            if (hr == S_OK && later && size >= kLaterFrom) {
                text = LaterMark(later->size());
                later->push_back(tag);
            } else if (hr == S_OK) {
                // A small value, or any value without later, is read whole through the stream into
                // text.
                hr = StreamedText(msg, tag, [&](std::string_view part) { text += part; });
            }
            // The list is freed here only on failure, since Check throws right after. On success
            // it is freed after the loop.
            if (FAILED(hr))
                MAPIFreeBuffer(list);
            Check(hr, "reading the message");
            if (hr == S_OK)
                streamed.emplace(tag, std::move(text));
            else
                others.push_back(tag);
        }
        MAPIFreeBuffer(list);
    }
    LPSPropValue props = nullptr;
    ULONG count = 0;
    // GetProps is called only when some tag needs it. Otherwise props stays null with count 0,
    // which PpropFindProp then finds nothing in.
    if (!others.empty()) {
        std::vector<char> buf(CbNewSPropTagArray(others.size()));
        auto* tags = reinterpret_cast<LPSPropTagArray>(buf.data());
        tags->cValues = static_cast<ULONG>(others.size());
        std::copy(others.begin(), others.end(), tags->aulPropTag);
        const HRESULT hr = msg->GetProps(tags, MAPI_UNICODE, &count, &props);
        // Warnings such as errors returned for some properties are let through. Those properties
        // come back as PT_ERROR values and are skipped below.
        Check(FAILED(hr) ? hr : S_OK, "reading the message");
    }
    // Every value by its tag: a streamed one, or one of props.
    auto valueOf = [&](ULONG tag) -> nlohmann::json {
        // A streamed value is moved out, so each can be taken only once. Each tag is asked for
        // once below.
        if (auto it = streamed.find(tag); it != streamed.end())
            return std::move(it->second);
        LPSPropValue v = PpropFindProp(props, count, tag);
        return v ? PropertyText::ToJson(FromSProp(*v)) : nlohmann::json();
    };
    nlohmann::json p = nlohmann::json::object();
    std::vector<ULONG> namedTags;
    // Properties without a value (missing from props, or returned as errors) are left out.
    // Streamed ones are always shown.
    for (const ULONG tag : order) {
        if (!streamed.count(tag)) {
            const LPSPropValue v = PpropFindProp(props, count, tag);
            if (!v || PROP_TYPE(v->ulPropTag) == PT_ERROR)
                continue;
        }
        // IDs of 0x8000 and up are named properties. They go to "named" with their names, not to
        // "props".
        if (PROP_ID(tag) >= 0x8000) {
            namedTags.push_back(tag);
            continue;
        }
        p[PropertyText::TagName(tag)] = valueOf(tag);
    }
    m["props"] = std::move(p);
    m["named"] = nlohmann::json::array();
    if (!namedTags.empty()) {
        std::vector<char> buf(CbNewSPropTagArray(namedTags.size()));
        auto* tags = reinterpret_cast<LPSPropTagArray>(buf.data());
        tags->cValues = static_cast<ULONG>(namedTags.size());
        for (std::size_t i = 0; i < namedTags.size(); ++i)
            tags->aulPropTag[i] = namedTags[i];
        ULONG n = 0;
        LPMAPINAMEID* names = nullptr;
        // If the names cannot be had, "named" stays an empty array and those values are left out.
        if (SUCCEEDED(msg->GetNamesFromIDs(&tags, nullptr, 0, &n, &names))) {
            for (ULONG i = 0; i < n; ++i) {
                nlohmann::json e;
                e["tag"] = PropertyText::TagName(namedTags[i]);
                // A null entry means no name is known for that ID. The entry then holds only its
                // tag, type and value.
                if (names[i]) {
                    e["set"] = PropertyText::SetName(*names[i]->lpguid);
                    if (names[i]->ulKind == MNID_ID)
                        e["id"] = names[i]->Kind.lID;
                    else
                        e["name"] = platform::Utf16ToUtf8(names[i]->Kind.lpwstrName);
                }
                e["type"] = PropertyText::TypeName(PROP_TYPE(namedTags[i]));
                e["value"] = valueOf(namedTags[i]);
                m["named"].push_back(e);
            }
            MAPIFreeBuffer(names);
        }
    }
    MAPIFreeBuffer(props);
    m["attachments"] = nlohmann::json::array();
    ComPtr<IMAPITable> table;
    Check(msg->GetAttachmentTable(0, table.put()), "reading attachments");
    SizedSPropTagArray(3, acols) = {3, {PR_ATTACH_NUM, PR_ATTACH_LONG_FILENAME_A, PR_ATTACH_SIZE}};
    LPSRowSet rows = nullptr;
    Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&acols), nullptr, nullptr, 0, &rows),
          "reading attachments");
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* a = rows->aRow[i].lpProps;
        nlohmann::json e;
        e["num"] = a[0].Value.l;
        e["filename"] = PROP_TYPE(a[1].ulPropTag) == PT_STRING8 ? a[1].Value.lpszA : "";
        e["size"] = a[2].Value.l;
        ComPtr<IAttach> att;
        LPSPropValue data = nullptr;
        // "bytes" appears only when the attachment opens and has binary data. "size" is the
        // table's own figure.
        if (SUCCEEDED(msg->OpenAttach(a[0].Value.l, nullptr, 0, att.put())) &&
            SUCCEEDED(HrGetOneProp(att.get(), PR_ATTACH_DATA_BIN, &data)))
            e["bytes"] = data->Value.bin.cb;
        MAPIFreeBuffer(data);
        m["attachments"].push_back(e);
    }
    FreeProws(rows);
    m["recipients"] = nlohmann::json::array();
    Check(msg->GetRecipientTable(0, table.put()), "reading recipients");
    SizedSPropTagArray(4, rcols) = {4, {PR_ROWID, PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A, PR_RECIPIENT_TYPE}};
    rows = nullptr;
    Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&rcols), nullptr, nullptr, 0, &rows),
          "reading recipients");
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* r = rows->aRow[i].lpProps;
        nlohmann::json e;
        e["rowid"] = r[0].Value.l;
        e["name"] = PROP_TYPE(r[1].ulPropTag) == PT_STRING8 ? r[1].Value.lpszA : "";
        e["address"] = PROP_TYPE(r[2].ulPropTag) == PT_STRING8 ? r[2].Value.lpszA : "";
        const LONG t = PROP_TYPE(r[3].ulPropTag) == PT_LONG ? r[3].Value.l : 0;
        e["type"] = t == MAPI_TO ? "to" : t == MAPI_CC ? "cc" : t == MAPI_BCC ? "bcc" : "other";
        m["recipients"].push_back(e);
    }
    FreeProws(rows);
    return m;
}

// Writes one value of PrintMessage's output: a string as plain text, anything else as JSON. A
// string that is a mark is replaced by its value, streamed from msg.
void MapiAdmin::WriteValue(const nlohmann::json& v, IMessage* msg, const std::vector<ULONG>& later)
{
    if (!v.is_string()) {
        m_out << v.dump();
        return;
    }
    const std::string& text = v.get_ref<const std::string&>();
    // Each mark is compared by building it from its index, so a text is a mark only if it matches
    // one of later's indices exactly.
    for (std::size_t i = 0; i < later.size(); ++i)
        if (text == LaterMark(i)) {
            Check(StreamedText(msg, later[i], [&](std::string_view part) { m_out << part; }), "reading the message");
            return;
        }
    m_out << text;
}

// Writes m as indented JSON. Each mark in the text is replaced by its value, streamed from msg and
// escaped part by part, so a large value is never held in memory as a whole.
void MapiAdmin::WriteJson(const nlohmann::json& m, IMessage* msg, const std::vector<ULONG>& later)
{
    // setw(2) on the stream makes the JSON library indent by two spaces, as dump(2) does
    // elsewhere.
    std::ostringstream shape;
    shape << std::setw(2) << m;
    const std::string text = shape.str();
    // The marks as the JSON text writes them, each replaced by its value written in pieces.
    std::vector<std::string> marks;
    // A mark is searched for in its escaped form without quotes, the way it appears inside the
    // dumped text.
    for (std::size_t i = 0; i < later.size(); ++i) {
        const std::string quoted = nlohmann::json(LaterMark(i)).dump();
        marks.push_back(quoted.substr(1, quoted.size() - 2));
    }
    // Each round writes the text up to the earliest mark, streams that mark's value, and goes on
    // after the mark. With no mark left, the rest is written.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = std::string::npos, which = 0;
        // All marks are searched from at, and the nearest one is taken, so values come out in the
        // order they appear in the text.
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (const auto found = text.find(marks[i], at); found < next) {
                next = found;
                which = i;
            }
        m_out << std::string_view(text).substr(at, next - at);
        if (next == std::string::npos)
            break;
        // Each part is escaped on its own. This works because StreamedText never splits a
        // surrogate pair and hex digits need no escaping. The quotes that dump adds are cut off.
        Check(StreamedText(msg, later[which],
                           [&](std::string_view part) {
                               const std::string quoted = nlohmann::json(std::string(part)).dump();
                               m_out << std::string_view(quoted).substr(1, quoted.size() - 2);
                           }),
              "reading the message");
        // Skips the mark's escaped form, so the search goes on after it.
        at = next + marks[which].size();
    }
    m_out << "\n";
}

// Prints one line per property and per named property as "name = value", followed by lines for
// attachments and recipients.
void MapiAdmin::PrintMessage(const nlohmann::json& m, IMessage* msg, const std::vector<ULONG>& later)
{
    for (auto& [k, v] : m["props"].items()) {
        m_out << k << " = ";
        WriteValue(v, msg, later);
        m_out << "\n";
    }
    // A named property prints as set/name/type or set/#id/type, the form that --named accepts. A
    // property without a known name prints neither its set nor its name.
    for (const auto& n : m["named"]) {
        m_out << n["set"].get<std::string>() << "/"
              << (n.contains("name") ? n["name"].get<std::string>() : "#" + std::to_string(n["id"].get<LONG>())) << "/"
              << n["type"].get<std::string>() << " = ";
        WriteValue(n["value"], msg, later);
        m_out << "\n";
    }
    for (const auto& a : m["attachments"])
        m_out << "attachment " << a["num"].dump() << ": " << a["filename"].get<std::string>() << " ("
              << (a.contains("bytes") ? a["bytes"].dump() : "0") << " bytes)\n";
    for (const auto& r : m["recipients"])
        m_out << "recipient " << r["type"].get<std::string>() << ": " << r["name"].get<std::string>()
              << (r["address"].get<std::string>().empty() ? "" : " <" + r["address"].get<std::string>() + ">") << "\n";
}

// Handles create, change, show, delete and list. Each needs at least a store file and a folder
// path or entry ID.
void MapiAdmin::Message(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        Usage("message: missing arguments");
    const std::string& sub = args[0];
    if (sub == "create") {
        // Options are parsed, and attachment files checked, before the store is opened for
        // writing. A bad option therefore leaves the store untouched.
        MessageSpec draft = ParseMessageOptions(args, 3, true);
        auto store = OpenStore(args[1], true);
        auto folder = OpenFolderPath(store.get(), args[2], true);
        ComPtr<IMessage> msg;
        Check(folder->CreateMessage(nullptr, draft.associated ? MAPI_ASSOCIATED : 0, msg.put()), "creating a message");
        ApplyMessage(msg.get(), draft);
        LPSPropValue eid = nullptr;
        Check(HrGetOneProp(msg.get(), PR_ENTRYID, &eid), "reading the new message");
        m_out << PropertyText::Hex(mapi::Bytes(reinterpret_cast<char*>(eid->Value.bin.lpb), eid->Value.bin.cb)) << "\n";
        MAPIFreeBuffer(eid);
    } else if (sub == "change") {
        // change refuses --associated, since a message cannot move between normal and associated
        // contents.
        MessageSpec draft = ParseMessageOptions(args, 3, false);
        auto store = OpenStore(args[1], true);
        auto msg = OpenMessage(store.get(), args[2], true);
        ApplyMessage(msg.get(), draft);
    } else if (sub == "show" && (args.size() == 3 || (args.size() == 4 && args[3] == "--json"))) {
        auto store = OpenStore(args[1], false);
        auto msg = OpenMessage(store.get(), args[2], false);
        // Large values are written out straight from the message, never held whole twice.
        std::vector<ULONG> later;
        nlohmann::json m = DescribeMessage(msg.get(), &later);
        if (args.size() == 4)
            WriteJson(m, msg.get(), later);
        else
            PrintMessage(m, msg.get(), later);
    } else if (sub == "delete" && args.size() == 3) {
        auto store = OpenStore(args[1], true);
        // The message is opened only to find its folder. The deletion goes through the folder,
        // which is opened with MAPI_MODIFY.
        auto msg = OpenMessage(store.get(), args[2], false);
        LPSPropValue parent = nullptr;
        Check(HrGetOneProp(msg.get(), PR_PARENT_ENTRYID, &parent), "reading the message's folder");
        ComPtr<IUnknown> unk;
        ULONG type = 0;
        HRESULT hr = store->OpenEntry(parent->Value.bin.cb, reinterpret_cast<LPENTRYID>(parent->Value.bin.lpb),
                                      nullptr, MAPI_MODIFY, &type, unk.put());
        MAPIFreeBuffer(parent);
        Check(hr, "opening the message's folder");
        mapi::Bytes eid;
        // OpenMessage has already accepted this hex text, so it parses again here to the same
        // entry ID.
        PropertyText::FromHex(args[2], eid);
        SBinary bin{static_cast<ULONG>(eid.size()), reinterpret_cast<LPBYTE>(eid.data())};
        ENTRYLIST list{1, &bin};
        Check(static_cast<IMAPIFolder*>(unk.get())->DeleteMessages(&list, 0, nullptr, 0), "deleting the message");
    } else if (sub == "list") {
        bool json = false, associated = false;
        // Options start after the folder path. Any argument other than --json or --associated is a
        // usage error.
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--json")
                json = true;
            else if (args[i] == "--associated")
                associated = true;
            else
                Usage("message list: unknown option " + args[i]);
        }
        auto store = OpenStore(args[1], false);
        auto folder = OpenFolderPath(store.get(), args[2], false);
        ComPtr<IMAPITable> table;
        Check(folder->GetContentsTable(associated ? MAPI_ASSOCIATED : 0, table.put()), "reading the folder");
        SizedSPropTagArray(4, cols) = {4, {PR_ENTRYID, PR_SUBJECT_A, PR_MESSAGE_CLASS_A, PR_LAST_MODIFICATION_TIME}};
        LPSRowSet rows = nullptr;
        Check(HrQueryAllRows(table.get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows),
              "reading messages");
        nlohmann::json list = nlohmann::json::array();
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SPropValue* p = rows->aRow[i].lpProps;
            nlohmann::json m;
            m["entryid"] = PropertyText::Hex(mapi::Bytes(reinterpret_cast<char*>(p[0].Value.bin.lpb), p[0].Value.bin.cb));
            m["subject"] = PROP_TYPE(p[1].ulPropTag) == PT_STRING8 ? p[1].Value.lpszA : "";
            m["class"] = PROP_TYPE(p[2].ulPropTag) == PT_STRING8 ? p[2].Value.lpszA : "";
            m["modified"] = PROP_TYPE(p[3].ulPropTag) == PT_SYSTIME ? PropertyText::ToText(FromSProp(p[3])) : "";
            list.push_back(m);
        }
        FreeProws(rows);
        if (json) {
            m_out << list.dump(2) << "\n";
        } else {
            for (const auto& m : list)
                m_out << m["entryid"].get<std::string>() << "\t" << m["subject"].get<std::string>() << "\t"
                      << m["class"].get<std::string>() << "\t" << m["modified"].get<std::string>() << "\n";
        }
    } else {
        Usage("message: bad arguments");
    }
}
