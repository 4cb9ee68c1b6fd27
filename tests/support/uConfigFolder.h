// A private configuration folder for one test: XDG_CONFIG_HOME points at a fresh temporary
// folder while the object lives, so the key that protects stored secrets is the test's own.
#pragma once

#include "uTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

class TConfigFolder {
public:
    TConfigFolder()
    {
        if (const char *Previous = std::getenv("XDG_CONFIG_HOME"))
            FPrevious = Previous;
        Use();
    }
    ~TConfigFolder()
    {
        if (FPrevious)
            setenv("XDG_CONFIG_HOME", FPrevious->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    TConfigFolder(const TConfigFolder &) = delete;
    TConfigFolder &operator=(const TConfigFolder &) = delete;

    // The folder XDG_CONFIG_HOME names, ending in '/'.
    const std::string &Path() const { return FFolder.Path(); }
    // Points XDG_CONFIG_HOME at this test's folder again.
    void Use() const { setenv("XDG_CONFIG_HOME", FFolder.Path().c_str(), 1); }

private:
    TTempDir FFolder;
    std::optional<std::string> FPrevious;
};
