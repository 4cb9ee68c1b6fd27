// Files the till writes whole: the bytes go to a new file beside the target and reach the
// disk before they take the target's name, so a crash, a full disk or an I/O error leaves the
// older file of that name as it was, never an empty or half-written one.
#pragma once

#include <string>

// Writes ABytes as the file APath, replacing any file of that name (whose permission bits the
// new file keeps). Raises "The file "<APath>" could not be created: <reason>." when the
// temporary file cannot be made, and "... could not be written: <reason>." when writing,
// syncing or renaming fails; the temporary file is then gone.
void WriteFileWhole(const std::string &APath, const std::string &ABytes);
