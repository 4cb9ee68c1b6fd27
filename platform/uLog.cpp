#include "uLog.h"

#include <cerrno>
#include <exception>

#include <unistd.h>

void LogWarning(const std::string &AText)
{
    std::string Line = "Zelko EPOS warning: " + AText;
    for (char &Character : Line)
        if (Character == '\n' || Character == '\r')
            Character = ' ';
    Line += '\n';
    // The line goes out in one write where it can, so lines from two threads do not mix.
    size_t Written = 0;
    while (Written < Line.size()) {
        const ssize_t Result = write(STDERR_FILENO, Line.data() + Written, Line.size() - Written);
        if (Result < 0 && errno == EINTR)
            continue;
        if (Result <= 0)
            return;
        Written += static_cast<size_t>(Result);
    }
}

std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception &Error) {
        return Error.what();
    } catch (...) {
        return "an error of unknown kind";
    }
}
