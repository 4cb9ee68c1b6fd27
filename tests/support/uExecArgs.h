// Arguments and environment for a child process, built before the fork.
// The child of a fork in a threaded test process may only make system calls until it execs:
// another thread may have held the allocator's lock at the fork, and a child that allocates
// then waits on it for ever. So everything the child needs is built before the fork.
#pragma once

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class TExecArgs {
public:
    void Add(const std::string &AText) { FTexts.push_back(AText); }
    // The process's environment with AOverrides set ("NAME" to value).
    void AddEnvironment(const std::map<std::string, std::string> &AOverrides)
    {
        for (char **Entry = environ; *Entry; ++Entry) {
            const std::string Text = *Entry;
            if (AOverrides.count(Text.substr(0, Text.find('='))) == 0)
                Add(Text);
        }
        for (const auto &[Name, Value] : AOverrides)
            Add(Name + "=" + Value);
    }
    // Null-terminated; valid until the next Add.
    char *const *Pointers()
    {
        FPointers.clear();
        for (std::string &Text : FTexts)
            FPointers.push_back(Text.data());
        FPointers.push_back(nullptr);
        return FPointers.data();
    }

private:
    std::vector<std::string> FTexts;
    std::vector<char *> FPointers;
};
