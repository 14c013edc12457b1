// The registry tool run as a user runs it: a separate process with a command line, stdin,
// stdout, stderr and an exit status, working on the registry of the test's platform root.
#include "registry/Registry.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Outcome of one tool run: status is the exit code, or -1 when the child did not exit normally
// (for example, killed by a signal), so a crash never matches the 0, 1 or 2 that tests expect; out
// and err hold everything the tool wrote.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read returns 0 at end of file or -1 on error, keeping what came before. A descriptor
// of -1 from a failed open reads as empty text rather than throwing.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Streams go through files, not pipes, and the parent reads them only after waitpid, so output of
// any size cannot block the child. The default empty input gives the tool an empty stdin, so any
// prompt reads end of input at once; the no-answer case in AddAsksBeforeOverwriting relies on
// this.
Result RunTool(const std::vector<std::string>& args, const std::string& input = "")
{
    // The process id keeps test processes running side by side from sharing files. Each call in
    // one process reuses this folder, and the folder is removed before returning.
    const fs::path dir = fs::temp_directory_path() / ("regtool-io-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path inFile = dir / "in", outFile = dir / "out", errFile = dir / "err";
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the child opens it.
    std::ofstream(inFile) << input;
    const pid_t pid = fork();
    // Child side: fds 0, 1 and 2 are replaced by the three files before exec, so the tool sees
    // them as its stdin, stdout and stderr.
    if (pid == 0) {
        const int in = open(inFile.c_str(), O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv takes an array of char* starting with the program path as argv[0] and ending in
        // nullptr; the strings in args outlive the exec call.
        std::vector<char*> argv{const_cast<char*>(REGTOOL)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(REGTOOL, argv.data());
        // Reached only when execv failed. _exit skips atexit handlers and does not flush stdio
        // buffers copied from the test process, so nothing is written twice.
        _exit(127);
    }
    Result r;
    int status = 0;
    // Waiting first ensures the out and err files are complete before they are read.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int out = open(outFile.c_str(), O_RDONLY);
    const int err = open(errFile.c_str(), O_RDONLY);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    close(out);
    close(err);
    // Cleans up after both files have been read; the next call creates the folder again.
    fs::remove_all(dir);
    return r;
}

// Each test gets a fresh fixture with its own TempRoot. The helpers call the registry API directly
// in the test process, so every effect of the tool is checked without going through the tool.
class RegToolTest : public ::testing::Test {
protected:
    // RegCreateKeyExA also opens the key when it already exists. An ASSERT failure returns from
    // this helper only: the test is marked failed, but the caller goes on.
    void SetValue(const char* path, const std::string& name, DWORD type, const Bytes& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                                 nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
        RegCloseKey(key);
    }
    // Type and bytes of a value, or type ~0 when it is missing.
    std::pair<DWORD, Bytes> GetValue(HKEY root, const char* path, const std::string& name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return {~0u, {}};
        DWORD type = 0;
        DWORD cb = 0;
        Bytes data;
        LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &cb);
        if (rc == ERROR_SUCCESS) {
            data.resize(cb);
            rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &cb);
        }
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::pair{type, data} : std::pair{~0u, Bytes{}};
    }
    // Opening the key for reading is the whole test; the handle is closed at once.
    bool KeyExists(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Paths for .reg files inside the test's own root folder.
    fs::path File(const std::string& name) { return root.path() / name; }
    // Binary mode keeps \r\n and any other bytes as they are. A missing file reads as "".
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempRoot root;
};

// Adds one value of each type, then checks the stored bytes directly and the query text. Every add
// prints the same success line on stdout and exits 0.
TEST_F(RegToolTest, AddThenQueryShowsEveryType)
{
    const std::string key = "HKCU\\Software\\Tool";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"add", key, "/ve", "/d", "default text"},
             {"add", key, "/v", "Text", "/d", "hello world"},
             {"add", key, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%ROOT%\\bin"},
             {"add", key, "/v", "List", "/t", "REG_MULTI_SZ", "/d", "one\\0two\\0three"},
             {"add", key, "/v", "Count", "/t", "reg_dword", "/d", "4294967295"},
             {"add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x1122334455667788"},
             {"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff7F"},
             {"add", key, "/v", "Nothing", "/t", "REG_NONE", "/d", ""},
             {"add", key + "\\Child"},
         }) {
        const Result r = RunTool(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("The operation completed successfully.\n", r.out);
    }
    // Each \0 in the command-line data becomes a NUL byte, and the list ends with one more NUL:
    // 3+1+3+1+5+1+1 = 15 bytes.
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_MULTI_SZ, Bytes{'o', 'n', 'e', 0, 't', 'w', 'o', 0, 't', 'h', 'r', 'e', 'e', 0, 0}}),
              GetValue(HKEY_CURRENT_USER, "Software\\Tool", "List"));
    // 4294967295 is 2^32-1, stored little-endian as four 0xFF bytes; query shows it as lowercase
    // hex, 0xffffffff.
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_DWORD, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}),
              GetValue(HKEY_CURRENT_USER, "Software\\Tool", "Count"));
    // The name "text" finds the value added as "Text", so value names match regardless of case.
    // REG_SZ data includes its terminating NUL: 11 characters give 12 bytes.
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_SZ, Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0}}),
              GetValue(HKEY_CURRENT_USER, "Software\\Tool", "text"));

    const Result q = RunTool({"query", key});
    ASSERT_EQ(0, q.status) << q.err;
    // Values appear in name order, not in the order they were added, with (Default) first. Binary
    // input "00ff7F" comes back as upper-case 00FF7F. The subkey follows after a blank line.
    EXPECT_EQ("\n"
              "HKEY_CURRENT_USER\\Software\\Tool\n"
              "    (Default)    REG_SZ    default text\n"
              "    Big    REG_QWORD    0x1122334455667788\n"
              "    Blob    REG_BINARY    00FF7F\n"
              "    Count    REG_DWORD    0xffffffff\n"
              "    List    REG_MULTI_SZ    one\\0two\\0three\n"
              "    Nothing    REG_NONE    \n"
              "    Path    REG_EXPAND_SZ    %ROOT%\\bin\n"
              "    Text    REG_SZ    hello world\n"
              "\n"
              "HKEY_CURRENT_USER\\Software\\Tool\\Child\n",
              q.out);

    // The root is spelled out in full upper case, the rest of the key path is echoed as typed, and
    // the value name is shown as stored ("Blob", not "blob").
    const Result one = RunTool({"query", "hkey_current_user\\SOFTWARE\\tool", "/v", "blob"});
    ASSERT_EQ(0, one.status);
    EXPECT_EQ("\nHKEY_CURRENT_USER\\SOFTWARE\\tool\n    Blob    REG_BINARY    00FF7F\n", one.out);
    const Result def = RunTool({"query", key, "/ve"});
    EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Tool\n    (Default)    REG_SZ    default text\n", def.out);

    // A missing value exits with 1 and writes its message to stderr, not stdout.
    const Result missing = RunTool({"query", key, "/v", "Absent"});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("ERROR: The system was unable to find the specified registry key or value.\n", missing.err);
}

// With /s the walk is depth first: A and then A\Deep come before B. A key without values prints
// only its header.
TEST_F(RegToolTest, QueryRecursive)
{
    SetValue("Software\\Rec\\A", "x", REG_DWORD, {1, 0, 0, 0});
    SetValue("Software\\Rec\\A\\Deep", "x", REG_DWORD, {2, 0, 0, 0});
    SetValue("Software\\Rec\\B", "y", REG_SZ, {'b', 0});
    const Result r = RunTool({"query", "HKCU\\Software\\Rec", "/s"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Rec\n"
              "\nHKEY_CURRENT_USER\\Software\\Rec\\A\n    x    REG_DWORD    0x1\n"
              "\nHKEY_CURRENT_USER\\Software\\Rec\\A\\Deep\n    x    REG_DWORD    0x2\n"
              "\nHKEY_CURRENT_USER\\Software\\Rec\\B\n    y    REG_SZ    b\n",
              r.out);
    // Searching with /v X also matches lower-case x, in A and in A\Deep but not the y in B, so 2
    // matches.
    const Result found = RunTool({"query", "HKCU\\Software\\Rec", "/s", "/v", "X"});
    ASSERT_EQ(0, found.status);
    EXPECT_NE(std::string::npos, found.out.find("End of search: 2 match(es) found."));
}

// Covers deleting one value, the default value and all values, and deleting a key with and without
// confirmation.
TEST_F(RegToolTest, DeleteValuesAndKeys)
{
    SetValue("Software\\Del", "a", REG_SZ, {'1', 0});
    SetValue("Software\\Del", "b", REG_SZ, {'2', 0});
    SetValue("Software\\Del", "", REG_SZ, {'d', 0});
    SetValue("Software\\Del\\Sub", "c", REG_SZ, {'3', 0});

    // /v A removes the value named "a": the name matches regardless of case.
    EXPECT_EQ(0, RunTool({"delete", "HKCU\\Software\\Del", "/v", "A", "/f"}).status);
    EXPECT_EQ(~0u, GetValue(HKEY_CURRENT_USER, "Software\\Del", "a").first);
    EXPECT_EQ(0, RunTool({"delete", "HKCU\\Software\\Del", "/ve", "/f"}).status);
    EXPECT_EQ(~0u, GetValue(HKEY_CURRENT_USER, "Software\\Del", "").first);
    // Deleting a value that does not exist fails with 1.
    EXPECT_EQ(1, RunTool({"delete", "HKCU\\Software\\Del", "/v", "missing", "/f"}).status);

    SetValue("Software\\Del", "e", REG_SZ, {'4', 0});
    // /va removes every value of the key, including "b" and "e", but not the key's subkeys or
    // their values.
    EXPECT_EQ(0, RunTool({"delete", "HKCU\\Software\\Del", "/va", "/f"}).status);
    EXPECT_EQ(~0u, GetValue(HKEY_CURRENT_USER, "Software\\Del", "b").first);
    EXPECT_EQ(~0u, GetValue(HKEY_CURRENT_USER, "Software\\Del", "e").first);
    EXPECT_EQ(REG_SZ, GetValue(HKEY_CURRENT_USER, "Software\\Del\\Sub", "c").first); // subkeys stay

    // Without /f the user is asked; anything but yes keeps the key.
    Result r = RunTool({"delete", "HKCU\\Software\\Del"}, "no\n");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find("Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Del (Yes/No)?"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Del\\Sub"));
    // Only after "yes" is the key removed together with its subkey.
    r = RunTool({"delete", "HKCU\\Software\\Del"}, "yes\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Del"));

    // A bare root key cannot be deleted, and neither can a key that does not exist.
    EXPECT_EQ(1, RunTool({"delete", "HKCU", "/f"}).status);
    EXPECT_EQ(1, RunTool({"delete", "HKCU\\Software\\Nope", "/f"}).status);
}

// Overwriting asks on stdin unless /f is given; "n" and end of input both keep the old data.
TEST_F(RegToolTest, AddAsksBeforeOverwriting)
{
    SetValue("Software\\Ask", "v", REG_SZ, {'o', 'l', 'd', 0});
    Result r = RunTool({"add", "HKCU\\Software\\Ask", "/v", "v", "/d", "new"}, "n\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((Bytes{'o', 'l', 'd', 0}), GetValue(HKEY_CURRENT_USER, "Software\\Ask", "v").second);
    r = RunTool({"add", "HKCU\\Software\\Ask", "/v", "v", "/d", "new"}); // no answer at all
    EXPECT_EQ(1, r.status);
    // A capitalised "Yes" is accepted.
    r = RunTool({"add", "HKCU\\Software\\Ask", "/v", "v", "/d", "new"}, "Yes\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ((Bytes{'n', 'e', 'w', 0}), GetValue(HKEY_CURRENT_USER, "Software\\Ask", "v").second);
    // With /f no question is asked, and the type may change: REG_SZ becomes REG_DWORD 7, stored as
    // 07 00 00 00.
    r = RunTool({"add", "HKCU\\Software\\Ask", "/v", "v", "/t", "REG_DWORD", "/d", "7", "/f"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_DWORD, Bytes{7, 0, 0, 0}}), GetValue(HKEY_CURRENT_USER, "Software\\Ask", "v"));
}

// Each bad command line must exit with 1 and write a message on stderr. Among the numbers,
// 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one past the largest DWORD or QWORD;
// "abc" is an odd number of hex digits.
TEST_F(RegToolTest, BadCommandLinesChangeNothing)
{
    SetValue("Software\\Keep", "v", REG_DWORD, {5, 0, 0, 0});
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"query"},
        {"query", "HKXY\\Software"},
        {"query", "HKCU\\\\Software"},
        {"query", "HKCU\\Software", "/v"},
        {"query", "HKCU\\Software", "/v", "a", "/ve"},
        {"query", "HKCU\\Software", "/t", "REG_SZ"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_WORD", "/d", "1", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "-1", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "12abc", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_QWORD", "/d", "18446744073709551616", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_BINARY", "/d", "0G", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_BINARY", "/d", "abc", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b", "/f"},
        {"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "x", "/d", "y", "/f"},
        {"add", "HKCU\\Software\\Keep", "extra", "/f"},
        {"delete", "HKCU\\Software\\Keep", "/v", "v", "/va", "/f"},
        {"export", "HKCU\\Software\\Keep"},
        {"import"},
    };
    // line is built only to name the failing command line in a failure message.
    for (const auto& args : bad) {
        const Result r = RunTool(args);
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ(1, r.status) << line;
        // rfind with start 0 returns 0 only when err begins with "ERROR: ".
        EXPECT_EQ(0u, r.err.rfind("ERROR: ", 0)) << line << ": " << r.err;
    }
    // After all the refused runs, the value still holds 5 and no key named after the stray
    // argument exists.
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_DWORD, Bytes{5, 0, 0, 0}}), GetValue(HKEY_CURRENT_USER, "Software\\Keep", "v"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Keep\\extra"));
    // The refusal message has to name the number that was refused.
    const Result dword = RunTool({"add", "HKCU\\Software\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "4294967296", "/f"});
    EXPECT_NE(std::string::npos, dword.err.find("4294967296")) << dword.err;

    // Names that are not UTF-8 are refused: an export of them would not be UTF-8 text.
    Result name = RunTool({"add", "HKCU\\Software\\Keep", "/v", "a\xff", "/d", "x", "/f"});
    // Non-UTF-8 names exit with 2, unlike the syntax errors above, which exit with 1.
    EXPECT_EQ(2, name.status);
    EXPECT_EQ("ERROR: The value name is not UTF-8 text; nothing was added.\n", name.err);
    name = RunTool({"add", "HKCU\\Software\\K\xe9y", "/f"});
    EXPECT_EQ(2, name.status);
    EXPECT_EQ("ERROR: The key name is not UTF-8 text; nothing was added.\n", name.err);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\K\xe9y"));
    const Result all = RunTool({"query", "HKCU\\Software\\Keep"});
    EXPECT_EQ(std::string::npos, all.out.find("a\xff")) << all.out;
}

// Values are chosen as edge cases: REG_SZ data without a terminator, with two terminators, with
// bytes that are not UTF-8, or empty; a two-byte DWORD; an unnamed type number; and names with
// line breaks, quotes and backslashes. After export, delete and import, each must come back with
// the same type and bytes.
TEST_F(RegToolTest, ExportImportRoundTripsEveryByte)
{
    struct V {
        const char* key;
        std::string name;
        DWORD type;
        Bytes data;
    };
    const std::vector<V> values = {
        {"Software\\Round", "", REG_SZ, {'d', 'e', 'f', 0}},
        {"Software\\Round", "plain", REG_SZ, {'C', ':', '\\', '"', 'q', '"', 0}},
        {"Software\\Round", "unterminated", REG_SZ, {'a', 'b'}},
        {"Software\\Round", "two terminators", REG_SZ, {'a', 0, 0}},
        {"Software\\Round", "line\nbreak", REG_SZ, {'x', '\r', '\n', 'y', 0}},
        {"Software\\Round", "bad utf8", REG_SZ, {0xC3, 0x28, 0}},
        {"Software\\Round", "utf8 \xC3\xBC", REG_SZ, {0xC3, 0xBC, 0}},
        {"Software\\Round", "empty sz", REG_SZ, {}},
        {"Software\\Round", "expand", REG_EXPAND_SZ, {'%', 'X', '%', 0}},
        {"Software\\Round", "multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
        {"Software\\Round", "dword", REG_DWORD, {1, 2, 3, 4}},
        {"Software\\Round", "short dword", REG_DWORD, {1, 2}},
        {"Software\\Round", "qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Software\\Round", "binary", REG_BINARY, Bytes(200, 0xA5)},
        {"Software\\Round", "empty binary", REG_BINARY, {}},
        {"Software\\Round", "none", REG_NONE, {0, 1}},
        {"Software\\Round", "odd type", 0x12345678, {9}},
        {"Software\\Round", "back\\slash \"quoted\"", REG_SZ, {'v', 0}},
        {"Software\\Round\\Sub Key\\Deeper [x]", "v", REG_SZ, {'d', 'e', 'e', 'p', 0}},
        {"Software\\Round\\Empty", "", REG_NONE, {}},
    };
    for (const auto& v : values)
        SetValue(v.key, v.name, v.type, v.data);
    // A key with no values must also survive the round trip.
    HKEY emptyKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Round\\No Values", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &emptyKey, nullptr));
    RegCloseKey(emptyKey);

    Result r = RunTool({"export", "HKCU\\Software\\Round", File("round.reg").string()});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string exported = Read(File("round.reg"));
    // The file starts with the header and a blank line, then the first key in brackets; lines end
    // in \n alone.
    EXPECT_EQ(0u, exported.find("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Round]\n"));
    // Bytes 01 02 03 04 read little-endian give 0x04030201, written as eight hex digits.
    EXPECT_NE(std::string::npos, exported.find("\"dword\"=dword:04030201\n"));
    EXPECT_NE(std::string::npos, exported.find("\"plain\"=\"C:\\\\\\\"q\\\"\"\n"));

    // The key is removed first, so everything found afterwards came from the file.
    ASSERT_EQ(0, RunTool({"delete", "HKCU\\Software\\Round", "/f"}).status);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Round"));
    r = RunTool({"import", File("round.reg").string()});
    ASSERT_EQ(0, r.status) << r.err;
    for (const auto& v : values)
        EXPECT_EQ((std::pair<DWORD, Bytes>{v.type, v.data}), GetValue(HKEY_CURRENT_USER, v.key, v.name)) << v.name;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Round\\No Values"));

    // A second export is the same text.
    ASSERT_EQ(0, RunTool({"export", "HKCU\\Software\\Round", File("again.reg").string(), "/y"}).status);
    // The output is the same on every run, so the re-exported file is byte-for-byte equal to the
    // first.
    EXPECT_EQ(exported, Read(File("again.reg")));
}

// The .reg text deletes one key, deletes a key that never existed (not an error), drops a value,
// adds a UTF-8 string, and splits a hex(7) value over two lines with a trailing backslash. The
// file is then written as UTF-16LE.
TEST_F(RegToolTest, ImportDeletesAndReadsUtf16)
{
    SetValue("Software\\Imp\\Gone", "x", REG_SZ, {'x', 0});
    SetValue("Software\\Imp", "drop", REG_SZ, {'x', 0});
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "; a comment\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Imp\\Gone]\r\n\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Imp\\NeverWasThere]\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Imp]\r\n"
                             "\"drop\"=-\r\n"
                             "\"new\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\r\n"
                             "\"hex\"=hex(7):61,00,\\\r\n"
                             "    62,00,00\r\n";
    // As UTF-16LE with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // A minimal UTF-8 decoder: one byte below 0x80 stays as it is; otherwise the lead byte gives 5
    // bits and the next byte 6, so C3 BC gives (0x03<<6)|0x3C = 0xFC.
    std::u16string wide;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            wide += static_cast<char16_t>(c);
            ++i;
        } else { // two-byte sequences only in this text
            wide += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
        }
    }
    // Low byte first, as little-endian requires.
    for (const char16_t ch : wide) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>(ch >> 8);
    }
    std::ofstream(File("u16.reg"), std::ios::binary) << utf16;
    const Result r = RunTool({"import", File("u16.reg").string()});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Imp\\Gone"));
    // The value deleted with "drop"=- is gone.
    EXPECT_EQ(~0u, GetValue(HKEY_CURRENT_USER, "Software\\Imp", "drop").first);
    // The imported UTF-16 string is stored as UTF-8 bytes with a terminating NUL.
    EXPECT_EQ((Bytes{'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', 0}), GetValue(HKEY_CURRENT_USER, "Software\\Imp", "new").second);
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_MULTI_SZ, Bytes{'a', 0, 'b', 0, 0}}),
              GetValue(HKEY_CURRENT_USER, "Software\\Imp", "hex"));
}

// The same import read from UTF-16BE, which has the FE FF byte-order mark and the high byte first.
// A character above U+07FF must come out as three UTF-8 bytes.
TEST_F(RegToolTest, ImportReadsUtf16BigEndian)
{
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Big]\r\n"
                                u"\"name\"=\"Gr\u00FC\u00DFe \u20AC\"\r\n"
                                u"\"number\"=dword:0000002a\r\n";
    std::string utf16 = "\xFE\xFF";
    for (const char16_t ch : text) {
        utf16 += static_cast<char>(ch >> 8);
        utf16 += static_cast<char>(ch & 0xFF);
    }
    std::ofstream(File("be.reg"), std::ios::binary) << utf16;
    const Result r = RunTool({"import", File("be.reg").string()});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ((Bytes{'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', ' ', 0xE2, 0x82, 0xAC, 0}),
              GetValue(HKEY_CURRENT_USER, "Software\\Big", "name").second);
    // dword:0000002a is hex for 42, stored little-endian.
    EXPECT_EQ((std::pair<DWORD, Bytes>{REG_DWORD, Bytes{42, 0, 0, 0}}),
              GetValue(HKEY_CURRENT_USER, "Software\\Big", "number"));
}

// Empty strings inside a multi-string appear as extra \0 markers: a\0\0b for an inner gap, a
// leading \0 for a first empty string. A list holding only its final NUL shows nothing.
TEST_F(RegToolTest, MultiStringsShowTheirEmptyStrings)
{
    SetValue("Software\\Multi", "gaps", REG_MULTI_SZ, {'a', 0, 0, 'b', 0, 0});
    SetValue("Software\\Multi", "lead", REG_MULTI_SZ, {0, 'x', 0, 0});
    SetValue("Software\\Multi", "plain", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
    SetValue("Software\\Multi", "none", REG_MULTI_SZ, {0});
    const Result r = RunTool({"query", "HKCU\\Software\\Multi"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("    gaps    REG_MULTI_SZ    a\\0\\0b\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    lead    REG_MULTI_SZ    \\0x\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    plain    REG_MULTI_SZ    a\\0b\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    none    REG_MULTI_SZ    \n")) << r.out;
}

// Each bad file has its error after a good part that creates Partial and deletes Existing. The
// checks show that neither change happened, so the whole file is refused before anything is
// applied.
TEST_F(RegToolTest, MalformedImportAppliesNothing)
{
    SetValue("Software\\Existing", "keep", REG_SZ, {'k', 0});
    const std::string good = "[HKEY_CURRENT_USER\\Software\\Partial]\n\"first\"=\"applied?\"\n"
                             "[-HKEY_CURRENT_USER\\Software\\Existing]\n";
    struct Case {
        std::string text;
        std::string expect; // in the message
    };
    const std::vector<Case> cases = {
        {"REGEDIT9\n" + good, "line 1"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"bad\"=hex:01,zz\n", "line 6"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"d\"=dword:100000000\n",
         "out of range"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"d\"=dword:12x\n", "line 6"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"s\"=\"open\n", "line 6"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_NOWHERE\\Software]\n", "invalid key name"},
        {"Windows Registry Editor Version 5.00\n" + good + "[-HKEY_CURRENT_USER]\n", "root key"},
        {"Windows Registry Editor Version 5.00\n\"orphan\"=\"v\"\n" + good, "line 2"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"h\"=hex(2):41,\\", "ends inside"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"h\"=hex(zz):41\n", "line 6"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\nnot a value line\n", "line 6"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2\n", "line 5"},
        // Names are exported as text: a name that is not UTF-8 would make the file something else.
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P2]\n\"a\xff\"=\"x\"\n",
         "line 6: a value name that is not UTF-8 text"},
        {"Windows Registry Editor Version 5.00\n" + good + "[HKEY_CURRENT_USER\\Software\\P\xc3]\n",
         "line 5: a key name that is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        // trunc ensures each case replaces the file written by the previous one.
        std::ofstream(File("bad.reg"), std::ios::binary | std::ios::trunc) << c.text;
        const Result r = RunTool({"import", File("bad.reg").string()});
        EXPECT_EQ(1, r.status) << c.text;
        EXPECT_NE(std::string::npos, r.err.find(c.expect)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Nothing was imported")) << r.err;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Partial")) << c.text;
        EXPECT_EQ(REG_SZ, GetValue(HKEY_CURRENT_USER, "Software\\Existing", "keep").first) << c.text;
    }
    // Files that cannot be read.
    Result r = RunTool({"import", File("absent.reg").string()});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("Cannot read")) << r.err;
    r = RunTool({"import", root.path().string()});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("directory")) << r.err;
    // Exporting into a folder that does not exist leaves no file behind.
    r = RunTool({"export", "HKCU\\Software\\Existing", (root.path() / "no" / "such.reg").string()});
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(fs::exists(root.path() / "no"));
}

// A key added under HKCR is stored under HKLM\Software\Classes, and a query with a different
// letter case still finds it.
TEST_F(RegToolTest, ClassesRootThroughTheTool)
{
    ASSERT_EQ(0, RunTool({"add", "HKCR\\Tembrix.Store", "/ve", "/d", "Store Class"}).status);
    EXPECT_EQ(REG_SZ, GetValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\Tembrix.Store", "").first);
    const Result q = RunTool({"query", "HKEY_CLASSES_ROOT\\tembrix.store"});
    EXPECT_NE(std::string::npos, q.out.find("(Default)    REG_SZ    Store Class"));
}

} // namespace
