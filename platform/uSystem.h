// Small operating-system services: the program's folder, GUIDs, host name, environment.
#pragma once

#include <string>

// Folder of the running executable, ending in '/'.
std::string ExecutableDir();

// A new random GUID as 36 lower-case characters without braces.
// Throws "A stable identifier could not be created." when the system gives no randomness.
std::string NewStableGuid();

// The environment variable's value, or empty text when it is unset.
std::string EnvironmentVariable(const std::string &AName);

// The computer's host name; empty when the system gives none.
std::string HostName();

// The system's own text for an error number ("Connection refused").
std::string SystemErrorMessage(int AErrorCode);

// The folder's path ending in '/', for joining a name to it; empty stays empty.
std::string WithTrailingSlash(const std::string &AFolder);

// Whether a path names an existing file or folder.
bool PathExists(const std::string &APath);
bool FileExists(const std::string &APath);
bool DirectoryExists(const std::string &APath);
// Creates the folder with any missing parents; false when it cannot be made.
bool ForceDirectories(const std::string &APath);
// The same, but each folder it makes is for this user alone (0700); folders already there
// are left as they are.
bool ForcePrivateDirectories(const std::string &APath);
