// The back-office service as the service benchmarks run it: a `zelko-backoffice serve` child
// on 127.0.0.1 with a throw-away certificate for the back office's host, and the figures they
// print: percentiles of the POST times and the machine's load while they ran.
#pragma once

#include "uBackOfficeHttp.h"
#include "uSystem.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BenchService {

// A certificate and key for the back office's host in AFolder, trusted by this run alone;
// false when openssl could not make them.
inline bool MakeCertificate(const std::string &AFolder)
{
    const std::string Make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" +
                             std::string(BACKOFFICE_HOST) +
                             " -addext subjectAltName=DNS:" + BACKOFFICE_HOST + " -keyout " +
                             AFolder + "service.key -out " + AFolder + "service.pem 2>/dev/null";
    return std::system(Make.c_str()) == 0;
}

// A serve child on the store with AFolder's certificate; its standard error goes to
// AFolder/serve.err. APort is the port the child itself says it listens on, read from its own
// standard output through a pipe, so never a port an earlier child or another process left
// behind; 0 when it did not start listening.
inline pid_t StartService(const std::string &AFolder, const std::string &AStore, uint16_t &APort)
{
    APort = 0;
    const std::string Program = ExecutableDir() + "/zelko-backoffice";
    const std::string Errors = AFolder + "serve.err";
    const std::string Certificate = AFolder + "service.pem";
    const std::string Key = AFolder + "service.key";
    int Out[2];
    if (pipe2(Out, O_CLOEXEC) != 0)
        return -1;
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Out[1], STDOUT_FILENO);
        const int ErrorFile = open(Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(ErrorFile, STDERR_FILENO);
        execl(Program.c_str(), Program.c_str(), "serve", "--cert", Certificate.c_str(), "--key",
              Key.c_str(), "--listen", "127.0.0.1:0", "--store", AStore.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(Out[1]);
    // Its first line, "Listening on 127.0.0.1:N.", once it listens; the pipe ends if it fails.
    std::string Line;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Child > 0 && Line.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < Until) {
        pollfd Ready{Out[0], POLLIN, 0};
        if (poll(&Ready, 1, 100) <= 0)
            continue;
        char Bytes[256];
        const ssize_t Read = read(Out[0], Bytes, sizeof Bytes);
        if (Read <= 0)
            break;
        Line.append(Bytes, static_cast<size_t>(Read));
    }
    close(Out[0]);
    unsigned Port = 0;
    if (std::sscanf(Line.c_str(), "Listening on 127.0.0.1:%u.", &Port) == 1 && Port > 0 &&
        Port <= 65535)
        APort = static_cast<uint16_t>(Port);
    return Child;
}

inline void StopService(pid_t AChild)
{
    if (AChild <= 0)
        return;
    kill(AChild, SIGTERM);
    waitpid(AChild, nullptr, 0);
}

// The till's transport sent to the child, its certificate alone trusted.
inline THttpsTestRoute RouteTo(const std::string &AFolder, uint16_t APort)
{
    THttpsTestRoute Route;
    Route.Address = "127.0.0.1";
    Route.Port = APort;
    Route.CaFile = AFolder + "service.pem";
    return Route;
}

inline double Percentile(std::vector<double> ATimes, double AShare)
{
    if (ATimes.empty())
        return 0.0;
    std::sort(ATimes.begin(), ATimes.end());
    const size_t Index = std::min(ATimes.size() - 1, static_cast<size_t>(AShare * ATimes.size()));
    return ATimes[Index];
}

// The machine's load average over the last minute.
inline double LoadAverage()
{
    std::ifstream File("/proc/loadavg");
    double Load = 0.0;
    File >> Load;
    return Load;
}

} // namespace BenchService
