// Why a file the service or a command needs cannot be used, in words that name the cause and,
// for a permission, the user that lacks it: the system's own texts name neither.
#pragma once

#include <string>

// "the user NAME" (or "the user with id N") this process runs as.
std::string EffectiveUserText();
// The whole file read as this process's user into AText; 0, or the errno of the failure.
int ReadWholeFile(const std::string &APath, std::string &AText);
// ASubject ("The order file o.json") and why reading it failed with AError, as one sentence.
std::string FileReadFailure(const std::string &ASubject, int AError);
