/*
 * Implements a command-line registry tool whose Run picks query, add, delete, export, import or
 * check from the first argument, matched without regard to case. Each command first runs
 * ParseOptions with its own list of allowed switches, then KeyArgument to turn the first
 * positional argument into a RegKeyPath, and then opens or creates keys through the registry API,
 * holding each handle in a KeyHolder. Normal output goes to m_out, errors go to m_err, and yes/no
 * prompts read from m_in unless /f or /y is given. Export walks a key tree through ExportTree into
 * text built by RegFileWriter, Import parses a file with RegFileReader and applies it inside a
 * RegistryBatch, and Check reports the outcome of DatabaseCheck. Commands return 0 on success, 1
 * on a syntax error, failure or cancellation, and 2 from Invalid.
 */
#include "RegTool.h"

#include "RegErrorText.h"
#include "RegFileReader.h"
#include "RegFileWriter.h"
#include "RegValueText.h"
#include "base/DamageMark.h"
#include "base/PlatformRoot.h"
#include "base/Utf.h"
#include "registry/DatabaseCheck.h"
#include "registry/RegistryBatch.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Printed after each command that changes the registry or writes a file and succeeds.
const char kDone[] = "The operation completed successfully.";

// Closes a key when it goes out of scope (predefined roots are left alone by RegCloseKey).
class KeyHolder {
public:
    // Starts empty, so destroying a holder that was never filled closes nothing.
    KeyHolder() = default;
    ~KeyHolder()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // Copying is disabled because two holders would both close the same handle.
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    // Passed to an open or create call, which writes the handle that the holder then owns and
    // closes.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Only the tool's own switch names count as switches: "/tmp/file.reg" is a file name.
bool IsSwitch(const std::string& arg)
{
    // A switch needs a leading '/' or '-' and a name from the fixed list, matched without regard
    // to case, so "/V" is a switch but "-x" and "/tmp/file.reg" are positional arguments.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
        return false;
    const std::string name = platform::ToLowerAscii(arg.substr(1));
    for (const char* known : {"v", "ve", "va", "s", "f", "y", "t", "d"})
        if (name == known)
            return true;
    return false;
}

} // namespace

std::string RegTool::UsageText()
{
    return "Usage:\n"
           "  regtool query KEY [/v NAME | /ve] [/s]\n"
           "  regtool add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
           "  regtool delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  regtool export KEY FILE [/y]\n"
           "  regtool import FILE\n"
           "  regtool check\n"
           "KEY begins with HKLM, HKCU, HKCR or HKU (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,\n"
           "HKEY_CLASSES_ROOT, HKEY_USERS). TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ,\n"
           "REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE. REG_MULTI_SZ data separates its strings\n"
           "with \\0; REG_DWORD and REG_QWORD data is decimal or 0x hexadecimal; REG_BINARY and\n"
           "REG_NONE data is hexadecimal digits, two per byte. /f does not ask before overwriting\n"
           "or deleting, /y overwrites an existing export file. check runs SQLite's integrity check over\n"
           "the registry database and says what is damaged.\n";
}

// Syntax errors print the message followed by the full usage text and give exit code 1.
int RegTool::Syntax(const std::string& message)
{
    m_err << "ERROR: Invalid syntax. " << message << "\n" << UsageText();
    return 1;
}

int RegTool::Fail(const std::string& message)
{
    m_err << "ERROR: " << message << "\n";
    return 1;
}

// Same output as Fail, but with exit code 2, used for names that are not UTF-8.
int RegTool::Invalid(const std::string& message)
{
    m_err << "ERROR: " << message << "\n";
    return 2;
}

int RegTool::Fail(LONG code)
{
    return Fail(RegErrorText(code));
}

bool RegTool::Confirm(const std::string& question)
{
    // Flushed so the prompt shows before the read blocks.
    m_out << question << " (Yes/No)? " << std::flush;
    std::string answer;
    // End of input counts as No, so a run with no input never overwrites or deletes.
    if (!std::getline(m_in, answer))
        return false;
    // Only "y" or "yes", in any case, confirms; anything else, including an empty line, declines.
    const std::string a = platform::ToLowerAscii(answer);
    return a == "y" || a == "yes";
}

// Splits args after the command into switches and positional arguments. allowed is a
// space-separated list of switch names for this command; a known switch not on the list is a
// syntax error.
bool RegTool::ParseOptions(const std::vector<std::string>& args, const std::string& allowed, Options& options)
{
    // Padding both strings with spaces makes the match whole-word: " v ve s " contains " ve " but
    // not " va ", and "v" does not match inside "ve".
    auto allows = [&](const std::string& name) { return (" " + allowed + " ").find(" " + name + " ") != std::string::npos; };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!IsSwitch(arg)) {
            options.positional.push_back(arg);
            continue;
        }
        const std::string name = platform::ToLowerAscii(arg.substr(1));
        if (!allows(name)) {
            Syntax("Unknown or misplaced switch " + arg + ".");
            return false;
        }
        // The argument after /v, /t or /d is taken verbatim even if it looks like a switch, so "/v
        // /f" names a value "/f"; ++i keeps that argument out of the positional list.
        auto takeArgument = [&](std::optional<std::string>& slot) {
            if (slot) {
                Syntax("Switch " + arg + " is given twice.");
                return false;
            }
            if (i + 1 >= args.size()) {
                Syntax("Switch " + arg + " needs an argument.");
                return false;
            }
            slot = args[++i];
            return true;
        };
        // Flags may appear once; a repeated flag is reported as a syntax error.
        auto takeFlag = [&](bool& flag) {
            if (flag) {
                Syntax("Switch " + arg + " is given twice.");
                return false;
            }
            flag = true;
            return true;
        };
        bool ok = true;
        if (name == "v")
            ok = takeArgument(options.value);
        else if (name == "t")
            ok = takeArgument(options.type);
        else if (name == "d")
            ok = takeArgument(options.data);
        else if (name == "ve")
            ok = takeFlag(options.defaultValue);
        else if (name == "va")
            ok = takeFlag(options.allValues);
        else if (name == "s")
            ok = takeFlag(options.recurse);
        else if (name == "f")
            ok = takeFlag(options.force);
        else if (name == "y")
            ok = takeFlag(options.overwriteFile);
        if (!ok)
            return false;
    }
    // /v, /ve and /va each pick which values a command acts on, so at most one may be given.
    const int choices = (options.value ? 1 : 0) + (options.defaultValue ? 1 : 0) + (options.allValues ? 1 : 0);
    if (choices > 1) {
        Syntax("Use only one of /v, /ve and /va.");
        return false;
    }
    return true;
}

// Callers check first that there is at least one positional argument. On failure this prints the
// error itself and returns an empty result, so callers only return 1.
std::optional<RegKeyPath> RegTool::KeyArgument(const Options& options)
{
    auto path = RegKeyPath::Parse(options.positional.front());
    if (!path)
        Fail("Invalid key name \"" + options.positional.front() +
             "\". A key begins with HKLM, HKCU, HKCR or HKU and has no empty parts.");
    return path;
}

int RegTool::Run(const std::vector<std::string>& args)
{
    if (args.empty())
        return Syntax("No command given.");
    // Only the command is lowercased; key and file arguments keep their case.
    const std::string command = platform::ToLowerAscii(args[0]);
    if (command == "query")
        return Query(args);
    if (command == "add")
        return Add(args);
    if (command == "delete")
        return Delete(args);
    if (command == "export")
        return Export(args);
    if (command == "import")
        return Import(args);
    if (command == "check")
        return Check(args);
    // Help is recognised only as the first argument and is the only path that prints usage with
    // exit code 0.
    if (command == "/?" || command == "-?" || command == "help" || command == "--help") {
        m_out << UsageText();
        return 0;
    }
    return Syntax("Unknown command \"" + args[0] + "\".");
}

// --- reading keys --------------------------------------------------------------------------

LONG RegTool::ReadValues(HKEY key, std::vector<Value>& values)
{
    // Reads every value of key, with its name, type and data bytes, in enumeration order.
    values.clear();
    DWORD maxName = 0;
    DWORD maxData = 0;
    // Asks for the longest name and data first so that most keys need no resizing during
    // enumeration.
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                               nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    // One extra character leaves room for the terminator, and data gets at least one byte so
    // data.data() has storage even when every value is empty.
    std::vector<char> name(maxName + 1);
    std::vector<BYTE> data(std::max<DWORD>(maxData, 1));
    // i advances only after a value is stored, so after resizing on ERROR_MORE_DATA the same index
    // is read again.
    for (DWORD i = 0;;) {
        DWORD cchName = static_cast<DWORD>(name.size());
        DWORD cbData = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = RegEnumValueA(key, i, name.data(), &cchName, nullptr, &type, data.data(), &cbData);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc == ERROR_MORE_DATA) { // changed by someone else meanwhile: larger buffers
            name.resize(name.size() * 2 + 256);
            // cbData then reports the size that was needed, so the buffer grows to at least that
            // size.
            data.resize(std::max<std::size_t>(data.size() * 2, cbData));
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        values.push_back({std::string(name.data(), cchName), type, std::vector<BYTE>(data.begin(), data.begin() + cbData)});
        ++i;
    }
}

// Lists the names of the direct subkeys of key, starting with a 256-character buffer that doubles
// until the longest name fits.
LONG RegTool::ReadSubkeys(HKEY key, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> name(256);
    for (DWORD i = 0;;) {
        DWORD cch = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumKeyExA(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc == ERROR_MORE_DATA) {
            name.resize(name.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        names.emplace_back(name.data(), cch);
        ++i;
    }
}

// Takes the subkey names first, then opens each one for reading and calls visit with it. The first
// error from opening or from visit stops the walk and is returned. Each subkey handle is closed
// when its iteration ends, after visit returns.
LONG RegTool::ForEachSubkey(HKEY key, const std::function<LONG(const std::string&, HKEY)>& visit)
{
    std::vector<std::string> subkeys;
    if (const LONG rc = ReadSubkeys(key, subkeys); rc != ERROR_SUCCESS)
        return rc;
    for (const auto& name : subkeys) {
        KeyHolder sub;
        if (const LONG rc = RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, sub.Out()); rc != ERROR_SUCCESS)
            return rc;
        if (const LONG rc = visit(name, sub.Get()); rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

void RegTool::PrintValue(const Value& value)
{
    // The default value has an empty name and is printed as (Default).
    m_out << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << RegValueText::TypeName(value.type)
          << "    " << RegValueText::Display(value.type, value.data) << "\n";
}

// --- query ---------------------------------------------------------------------------------

LONG RegTool::QueryTree(const RegKeyPath& path, HKEY key, const std::optional<std::string>& only, int& matches)
{
    // Prints key and then its subtree, depth first, and adds the number of printed values to
    // matches across the whole tree.
    std::vector<Value> values;
    if (const LONG rc = ReadValues(key, values); rc != ERROR_SUCCESS)
        return rc;
    bool headed = false;
    for (const auto& v : values) {
        // With a filter, only values whose names match without regard to case are printed, and a
        // key's path is printed only if at least one of its values matched, so keys with no match
        // stay silent.
        if (only && !platform::EqualNoCase(v.name, *only))
            continue;
        if (!headed) {
            m_out << "\n" << path.Display() << "\n";
            headed = true;
        }
        PrintValue(v);
        ++matches;
    }
    // With no filter, every key's path is printed, even when the key has no values.
    if (!only && !headed)
        m_out << "\n" << path.Display() << "\n";
    return ForEachSubkey(key, [&](const std::string& name, HKEY sub) {
        return QueryTree(path.Child(name), sub, only, matches);
    });
}

int RegTool::Query(const std::vector<std::string>& args)
{
    Options options;
    // query accepts /v, /ve and /s only.
    if (!ParseOptions(args, "v ve s", options))
        return 1;
    if (options.positional.size() != 1)
        return Syntax("query takes one key.");
    const auto path = KeyArgument(options);
    if (!path)
        return 1;
    KeyHolder key;
    if (const LONG rc = RegOpenKeyExA(path->Root(), path->SubKey().c_str(), 0, KEY_READ, key.Out()); rc != ERROR_SUCCESS)
        return Fail(rc);

    // /ve is turned into a filter on the empty name, which is how the default value is stored.
    std::optional<std::string> only = options.value;
    if (options.defaultValue)
        only = std::string();
    if (options.recurse) {
        int matches = 0;
        if (const LONG rc = QueryTree(*path, key.Get(), only, matches); rc != ERROR_SUCCESS)
            return Fail(rc);
        // A filtered recursive search reports its count and fails with 1 when nothing matched; an
        // unfiltered one always succeeds.
        if (only) {
            m_out << "End of search: " << matches << " match(es) found.\n";
            return matches ? 0 : 1;
        }
        return 0;
    }
    std::vector<Value> values;
    if (const LONG rc = ReadValues(key.Get(), values); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (only) {
        // Without /s, only the first match is printed, and no match gives the not-found error.
        for (const auto& v : values) {
            if (platform::EqualNoCase(v.name, *only)) {
                m_out << "\n" << path->Display() << "\n";
                PrintValue(v);
                return 0;
            }
        }
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    m_out << "\n" << path->Display() << "\n";
    for (const auto& v : values)
        PrintValue(v);
    // An unfiltered query lists the key's values and then the full paths of its direct subkeys,
    // not their contents.
    std::vector<std::string> subkeys;
    if (const LONG rc = ReadSubkeys(key.Get(), subkeys); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (!subkeys.empty()) {
        m_out << "\n";
        for (const auto& name : subkeys)
            m_out << path->Child(name).Display() << "\n";
    }
    return 0;
}

// --- add -----------------------------------------------------------------------------------

int RegTool::Add(const std::vector<std::string>& args)
{
    Options options;
    // add accepts /v, /ve, /t, /d and /f.
    if (!ParseOptions(args, "v ve t d f", options))
        return 1;
    if (options.positional.size() != 1)
        return Syntax("add takes one key.");
    // Names are kept as they are given and exported as text: they must be UTF-8.
    if (!RegValueText::IsUtf8(options.positional.front()))
        return Invalid("The key name is not UTF-8 text; nothing was added.");
    // The names are checked before anything else so that no key is created for a name that would
    // fail.
    if (options.value && !RegValueText::IsUtf8(*options.value))
        return Invalid("The value name is not UTF-8 text; nothing was added.");
    const auto path = KeyArgument(options);
    if (!path)
        return 1;
    // Any of /v, /ve, /t or /d means a value is written; "add KEY" alone only creates the key.
    const bool setsValue = options.value || options.defaultValue || options.type || options.data;
    // "/v" with an empty name is refused so the default value is set only through /ve.
    if (options.value && options.value->empty())
        return Syntax("/v needs a value name; the default value is /ve.");

    DWORD type = REG_SZ;
    if (options.type) {
        const auto t = RegValueText::TypeFromName(*options.type);
        if (!t)
            return Fail("Invalid value type \"" + *options.type +
                        "\". Types: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.");
        type = *t;
    }
    std::vector<BYTE> data;
    if (setsValue) {
        std::string error;
        // A missing /d means 0 for number types and empty data for the others, so "/t REG_DWORD"
        // alone writes zero.
        const bool number = type == REG_DWORD || type == REG_QWORD;
        // Data is parsed before the key is created, so bad data leaves the registry unchanged.
        if (!RegValueText::Parse(type, options.data.value_or(number ? "0" : ""), data, error))
            return Fail(error);
    }

    // A root key may receive a value but cannot be "added" as a key by itself.
    if (path->IsRoot() && !setsValue)
        return Fail("A root key exists already; name a key below it.");
    KeyHolder key;
    if (const LONG rc = RegCreateKeyExA(path->Root(), path->SubKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                        key.Out(), nullptr);
        rc != ERROR_SUCCESS)
        return Fail(rc);
    if (setsValue) {
        const std::string name = options.value.value_or(std::string());
        // A query with no outputs only tests whether the value exists; the prompt appears only for
        // an existing value without /f.
        const LONG exists = RegQueryValueExA(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (exists == ERROR_SUCCESS && !options.force &&
            !Confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite")) {
            m_out << "The operation was cancelled.\n";
            return 1;
        }
        if (const LONG rc = RegSetValueExA(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
            rc != ERROR_SUCCESS)
            return Fail(rc);
    }
    m_out << kDone << "\n";
    return 0;
}

// --- delete --------------------------------------------------------------------------------

int RegTool::Delete(const std::vector<std::string>& args)
{
    Options options;
    // delete accepts /v, /ve, /va and /f.
    if (!ParseOptions(args, "v ve va f", options))
        return 1;
    if (options.positional.size() != 1)
        return Syntax("delete takes one key.");
    const auto path = KeyArgument(options);
    if (!path)
        return 1;
    // Opening the key first makes a missing key fail before any prompt.
    KeyHolder key;
    if (const LONG rc = RegOpenKeyExA(path->Root(), path->SubKey().c_str(), 0, KEY_ALL_ACCESS, key.Out());
        rc != ERROR_SUCCESS)
        return Fail(rc);

    if (options.value || options.defaultValue) {
        const std::string name = options.value.value_or(std::string());
        // A missing value gives the not-found error before the prompt.
        if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return Fail(ERROR_FILE_NOT_FOUND);
        if (!options.force && !Confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : name))) {
            m_out << "The operation was cancelled.\n";
            return 1;
        }
        if (const LONG rc = RegDeleteValueA(key.Get(), name.c_str()); rc != ERROR_SUCCESS)
            return Fail(rc);
    } else if (options.allValues) {
        if (!options.force && !Confirm("Delete all values under the registry key " + path->Display())) {
            m_out << "The operation was cancelled.\n";
            return 1;
        }
        // The batch is made before the values are read and deleted, and it is committed only if
        // every deletion succeeded; a failure returns without Commit.
        platform::registry::RegistryBatch batch;
        std::vector<Value> values;
        LONG rc = ReadValues(key.Get(), values);
        // Deletion stops at the first failure, and rc carries that code to the error message.
        for (std::size_t i = 0; rc == ERROR_SUCCESS && i < values.size(); ++i)
            rc = RegDeleteValueA(key.Get(), values[i].name.c_str());
        if (rc == ERROR_SUCCESS)
            rc = batch.Commit();
        if (rc != ERROR_SUCCESS)
            return Fail(rc);
    } else {
        // Without /v, /ve or /va, the whole key and its subtree are deleted, which is refused for
        // a root key.
        if (path->IsRoot())
            return Fail("A root key cannot be deleted.");
        if (!options.force && !Confirm("Permanently delete the registry key " + path->Display())) {
            m_out << "The operation was cancelled.\n";
            return 1;
        }
        if (const LONG rc = RegDeleteTreeA(path->Root(), path->SubKey().c_str()); rc != ERROR_SUCCESS)
            return Fail(rc);
    }
    m_out << kDone << "\n";
    return 0;
}

// --- export and import ---------------------------------------------------------------------

LONG RegTool::ExportTree(const std::string& display, HKEY key, std::string& text)
{
    // Appends the section header for display, its value lines and a blank line, then recurses into
    // each subkey with the name joined by a backslash, so parents always come before their
    // children.
    std::string section;
    // RegFileWriter refuses a name it cannot write as a section; ERROR_INVALID_PARAMETER carries
    // that case so Export can give its own message.
    if (!RegFileWriter::Section(display, section))
        return ERROR_INVALID_PARAMETER;
    text += section;
    std::vector<Value> values;
    if (const LONG rc = ReadValues(key, values); rc != ERROR_SUCCESS)
        return rc;
    for (const auto& v : values)
        text += RegFileWriter::ValueLine(v.name, v.type, v.data);
    text += "\n";
    return ForEachSubkey(key, [&](const std::string& name, HKEY sub) {
        return ExportTree(display + "\\" + name, sub, text);
    });
}

int RegTool::Export(const std::vector<std::string>& args)
{
    Options options;
    // export accepts /y only.
    if (!ParseOptions(args, "y", options))
        return 1;
    if (options.positional.size() != 2)
        return Syntax("export takes a key and a file name.");
    const auto path = KeyArgument(options);
    if (!path)
        return 1;
    const fs::path file = options.positional[1];
    KeyHolder key;
    if (const LONG rc = RegOpenKeyExA(path->Root(), path->SubKey().c_str(), 0, KEY_READ, key.Out()); rc != ERROR_SUCCESS)
        return Fail(rc);
    // The whole tree is read into text before the file is checked or touched, so a read failure
    // leaves any existing file as it was.
    std::string text = RegFileWriter::Header();
    // ERROR_INVALID_PARAMETER from ExportTree means a key name could not be written, and any other
    // code is a registry error.
    if (const LONG rc = ExportTree(path->Display(), key.Get(), text); rc != ERROR_SUCCESS)
        return rc == ERROR_INVALID_PARAMETER ? Fail("A key name holds a line break; it cannot be exported.") : Fail(rc);

    std::error_code ec;
    // An unreadable path is treated as not existing, so no prompt is shown for it.
    if (fs::exists(file, ec) && !options.overwriteFile &&
        !Confirm("File " + file.string() + " already exists. Overwrite")) {
        m_out << "The operation was cancelled.\n";
        return 1;
    }
    // Written beside the target and renamed over it: never a half-written file.
    const fs::path temp = file.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The flush happens before the check, so write errors that surface on flush are caught and
        // the temporary file is removed.
        if (!out) {
            const std::string why = std::strerror(errno);
            fs::remove(temp, ec);
            return Fail("Cannot write " + file.string() + ": " + why + ".");
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail("Cannot write " + file.string() + ": " + ec.message() + ".");
    }
    m_out << kDone << "\n";
    return 0;
}

int RegTool::Import(const std::vector<std::string>& args)
{
    Options options;
    // import accepts no switches.
    if (!ParseOptions(args, "", options))
        return 1;
    if (options.positional.size() != 1)
        return Syntax("import takes one file name.");
    const std::string& file = options.positional[0];
    std::error_code ec;
    // A directory is reported by name before any attempt to open it.
    if (fs::is_directory(file, ec))
        return Fail("Cannot read " + file + ": it is a directory.");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Fail("Cannot read " + file + ": " + std::strerror(errno) + ".");
    // The file is read whole as raw bytes; RegFileReader does the decoding.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Fail("Cannot read " + file + ".");

    std::vector<RegFileOperation> operations;
    std::string error;
    // The whole file is parsed before any change, so a syntax error anywhere leaves the registry
    // untouched.
    if (!RegFileReader::Parse(bytes, operations, error))
        return Fail(file + ", " + error + ". Nothing was imported.");

    // All or nothing: one transaction over every change.
    platform::registry::RegistryBatch batch;
    if (batch.Status() != ERROR_SUCCESS)
        return Fail(batch.Status());
    // current is the handle from the latest CreateKey and receives the value operations that
    // follow it; currentFor is set only when that create succeeded.
    HKEY current = nullptr;
    const RegFileOperation* currentFor = nullptr;
    auto closeCurrent = [&] {
        if (current)
            RegCloseKey(current);
        current = nullptr;
        currentFor = nullptr;
    };
    for (const auto& op : operations) {
        LONG rc = ERROR_SUCCESS;
        switch (op.kind) {
        case RegFileOperation::Kind::CreateKey:
            closeCurrent();
            rc = RegCreateKeyExA(op.key.Root(), op.key.SubKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &current, nullptr);
            if (rc == ERROR_SUCCESS)
                currentFor = &op;
            break;
        // Deleting a key that does not exist counts as success, so the same file can be imported
        // twice.
        case RegFileOperation::Kind::DeleteKey:
            closeCurrent();
            rc = RegDeleteTreeA(op.key.Root(), op.key.SubKey().c_str());
            // The current key handle was already closed above, so a later value line fails unless
            // a new section reopens a key.
            if (rc == ERROR_FILE_NOT_FOUND)
                rc = ERROR_SUCCESS;
            break;
        // A value operation with no open key gives ERROR_INVALID_HANDLE.
        case RegFileOperation::Kind::SetValue:
            rc = currentFor ? RegSetValueExA(current, op.name.c_str(), 0, op.type, op.data.data(),
                                             static_cast<DWORD>(op.data.size()))
                            : ERROR_INVALID_HANDLE;
            break;
        case RegFileOperation::Kind::DeleteValue:
            rc = currentFor ? RegDeleteValueA(current, op.name.c_str()) : ERROR_INVALID_HANDLE;
            // Deleting a value that is already missing also counts as success.
            if (rc == ERROR_FILE_NOT_FOUND)
                rc = ERROR_SUCCESS;
            break;
        }
        // The first failing operation closes the open key and returns before Commit, so the batch
        // is left uncommitted; the message gives the file line of the operation.
        if (rc != ERROR_SUCCESS) {
            closeCurrent();
            return Fail(file + ", line " + std::to_string(op.line) + ": " + RegErrorText(rc) +
                        " Nothing was imported.");
        }
    }
    // The last key is closed before the commit.
    closeCurrent();
    if (const LONG rc = batch.Commit(); rc != ERROR_SUCCESS)
        return Fail(RegErrorText(rc) + " Nothing was imported.");
    m_out << kDone << "\n";
    return 0;
}

// --- check ---------------------------------------------------------------------------------

namespace {

// The registry's tables in plain words.
std::string PlainTable(const std::string& table)
{
    // Known table names get a plain description with the table name in brackets, and any other
    // name is shown unchanged.
    if (table == "keys")
        return "keys (table keys)";
    if (table == "vals")
        return "values (table vals)";
    if (table == "sqlite_sequence")
        return "key numbers (table sqlite_sequence)";
    return table;
}

} // namespace

int RegTool::Check(const std::vector<std::string>& args)
{
    // check takes no arguments at all, not even switches.
    if (args.size() != 1)
        return Syntax("check takes no arguments.");
    fs::path file;
    // RootDirectory may throw, and its message is reported instead of stopping the tool.
    try {
        file = platform::RootDirectory() / "registry.db";
    } catch (const std::exception& e) {
        return Fail(std::string("The platform root cannot be used: ") + e.what());
    }
    std::error_code ec;
    // A missing database is not an error, and check exits with 0.
    if (!fs::exists(file, ec)) {
        m_out << "There is no registry database yet (" << file.string() << ").\n";
        return 0;
    }
    const auto check = platform::registry::DatabaseCheck::Run(file);
    // A file that is not a registry database is reported with the first line of the check and is
    // neither marked nor changed.
    if (!check.database) {
        m_out << file.string() << " is not a registry database (" << check.Lines().front()
              << "); it is left as it is.\n";
        return Fail(ERROR_BADDB);
    }
    // A damaged database is marked with the check's first line and its damaged tables before the
    // problems are listed, so the mark is recorded even if printing stops early.
    if (check.Damaged()) {
        platform::DamageMark::Mark(file, check.Lines().front(), check.damagedTables);
        m_out << "The registry database " << file.string() << " is damaged:\n";
        for (const auto& problem : check.problems)
            m_out << "  " << (problem.table.empty() ? "" : PlainTable(problem.table) + ": ") << problem.text << "\n";
        m_out << "It is no longer written; replace it with a good copy.\n";
        return Fail(ERROR_REGISTRY_CORRUPT);
    }
    // A check that could not finish is a failure but leaves no mark, so a later run can try again.
    if (!check.unfinished.empty())
        return Fail("The check of " + file.string() + " could not finish (" + check.unfinished +
                    "); try again.");
    // An existing mark keeps the database failing even when the new check finds it intact, until
    // the mark file is removed.
    if (platform::DamageMark::IsMarked(file)) {
        m_out << "SQLite's check finds " << file.string() << " intact, but it was found damaged before ("
              << platform::DamageMark::Reason(file) << ") and is not written. Replace it with a good copy, or "
              << "remove " << platform::DamageMark::PathOf(file).string() << " if you are sure it is sound.\n";
        return Fail(ERROR_REGISTRY_CORRUPT);
    }
    m_out << "The registry database " << file.string() << " is intact.\n";
    return 0;
}
