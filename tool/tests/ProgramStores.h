// Store files as the program tests read them beside a running program, and the program started
// in the background with its output going to a file.
#pragma once

#include "com/ComPtr.h"
#include "mapi/Mapi.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace programtest {

// A folder of a store file, opened by its path below the top folder; empty when there is none.
ComPtr<IMAPIFolder> FolderAt(IMsgStore* store, const std::vector<std::string>& path, ULONG access = 0);
// How many messages the folder holds now; -1 when the store cannot be read at this moment.
long MessageCount(const std::string& file, const std::vector<std::string>& path);
// The program started with these arguments, its standard output going to the file; -1 when it
// cannot be started.
pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& output);

} // namespace programtest
