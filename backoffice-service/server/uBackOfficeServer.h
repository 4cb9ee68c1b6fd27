// The back office's HTTPS front: one POST path, TLS 1.2 at least, a body cap and socket
// time-outs; every refusal a JSON object with "ok" false and a "message".
#pragma once

#include "uBackOfficeStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TBackOfficeServerOptions {
    std::string CertificateFile; // PEM
    std::string KeyFile;         // PEM
    std::string Address = "0.0.0.0";
    uint16_t Port = 443; // 0: any free port
};

// Handles one request body for a till: reads it, checks the identity, stores a sync and gives
// the answer text. ALogLine gets one line naming the till (never e-mail, code, hash or body).
std::string HandleBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                    std::string &ALogLine);

class TBackOfficeServer {
public:
    TBackOfficeServer(IBackOfficeStore &AStore, const TBackOfficeServerOptions &AOptions,
                      std::function<void(const std::string &)> ALog);
    ~TBackOfficeServer();
    TBackOfficeServer(const TBackOfficeServer &) = delete;
    TBackOfficeServer &operator=(const TBackOfficeServer &) = delete;

    // Binds; throws EPosError when the address cannot be taken or TLS cannot start.
    void Bind();
    uint16_t Port() const { return FPort; }
    // Serves until Stop; blocks. Returns at once when Stop came first.
    void Run();
    // From any thread, before or while Run serves.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    uint16_t FPort = 0;
};
