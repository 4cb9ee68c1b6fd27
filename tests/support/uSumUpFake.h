// A real HTTPS stand-in of the SumUp card-reader service on 127.0.0.1: TLS with a throw-away
// certificate authority made at test start and a certificate for the service's API host.
// It pairs readers, takes checkouts (counted per till reference, each answering polls with a
// scripted status sequence) and reports the reader's status; or it gives any scripted status,
// body, delay or dropped connection, or takes a checkout and then drops the connection
// unanswered. The transport reaches it only through its test route (Route()), which trusts
// that authority alone; addresses and checks stay the real ones.
#pragma once

#include "uHttpsClient.h"
#include "uTestCertificates.h"
#include "uTestSupport.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TFakeRequest {
    std::string Method;
    std::string Target; // path as sent
    std::string Version;
    std::vector<std::pair<std::string, std::string>> Headers; // in the order sent
    std::string Body;
    // The first value of a header (name matched without regard to case); empty when absent.
    std::string Header(const std::string &AName) const;
};

// One scripted answer. Without a scripted answer the fake acts as the service.
struct TFakeAnswer {
    int32_t Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::vector<std::string> ExtraHeaders; // whole lines, e.g. "Location: https://..."
    int32_t DelayMs = 0;                   // before the answer is written
    bool Hold = false; // never answer; the connection stays open until the client leaves
    bool Drop = false; // close the connection without answering
    // Act on the request as the service would (a checkout is created and counted), then close
    // the connection without answering.
    bool ServeThenDrop = false;
    size_t SplitAt = 0; // when not 0: the body's first SplitAt bytes go in a write of their own
};

// Which certificate the fake presents.
enum class TFakeCertificate {
    fcServiceHost,    // for the API host, from the trusted authority
    fcOtherAuthority, // for the API host, from an authority the test route does not trust
    fcOtherHost,      // from the trusted authority, for another host name
};

class TSumUpFakeService {
public:
    // AHost: the host name the certificate is for (the card-reader API unless a test says).
    explicit TSumUpFakeService(TFakeCertificate ACertificate = TFakeCertificate::fcServiceHost,
                               const std::string &AHost = "api.sumup.com");
    // Presenting APresented, which the trusted authority issued.
    explicit TSumUpFakeService(const TTestServerCertificate &APresented);
    ~TSumUpFakeService();
    TSumUpFakeService(const TSumUpFakeService &) = delete;
    TSumUpFakeService &operator=(const TSumUpFakeService &) = delete;

    uint16_t Port() const { return FPort; }
    // The route a test transport takes: 127.0.0.1, this port, the trusted authority only.
    THttpsTestRoute Route() const;

    // The next request gets this answer instead of the service's (queued answers in order).
    void QueueAnswer(const TFakeAnswer &AAnswer);
    // Requests need this bearer key; another gets the service's 401. Empty accepts any.
    void SetApiKey(const std::string &AApiKey)
    {
        Locked([&] { FApiKey = AApiKey; });
    }
    // The statuses a checkout reports to successive polls; the last one repeats.
    void SetCheckoutStatuses(const std::vector<std::string> &AStatuses)
    {
        Locked([&] { FCheckoutStatuses = AStatuses; });
    }
    // The JSON the reader status request answers with.
    void SetReaderStatusBody(const std::string &ABody)
    {
        Locked([&] { FReaderStatusBody = ABody; });
    }

    // Runs on the fake's own thread for every request read, before it is answered.
    void SetRequestObserver(std::function<void(const TFakeRequest &)> AObserver)
    {
        Locked([&] { FRequestObserver = std::move(AObserver); });
    }

    // Every request read whole, in order.
    std::vector<TFakeRequest> Requests() const;
    // Connections accepted, and bytes of HTTP read from them after the TLS handshake.
    size_t Connections() const;
    size_t HttpBytesRead() const;
    // How many checkouts were created for the till's reference.
    int32_t CheckoutsFor(const std::string &AForeignTransactionId) const;
    // The id the fake gave the last reader it paired (30 characters).
    std::string LastReaderId() const;
    // Waits until ACount connections have ended; false (and a failed test) at the wait ceiling.
    bool WaitForConnectionsEnded(size_t ACount) const;

private:
    struct TCheckout {
        std::string CheckoutId;
        std::string ClientTransactionId;
        std::string ForeignTransactionId;
        size_t Polls = 0;
    };
    struct TTls;

    template <typename TAction> void Locked(TAction AAction)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        AAction();
    }
    void Run();
    void Serve(int AClient);
    TFakeAnswer ServiceAnswer(const TFakeRequest &ARequest);
    bool Stopping() const;

    std::unique_ptr<TTls> FTls;
    TTempDir FDir;
    std::string FCaFile;
    int FSocket = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FStop = false;
    std::vector<TFakeAnswer> FQueued;
    std::vector<TFakeRequest> FRequests;
    size_t FConnections = 0;
    size_t FConnectionsEnded = 0;
    size_t FHttpBytesRead = 0;
    std::string FApiKey;
    std::vector<std::string> FCheckoutStatuses{"PENDING"};
    std::string FReaderStatusBody;
    std::function<void(const TFakeRequest &)> FRequestObserver;
    std::map<std::string, TCheckout> FCheckouts;    // by checkout id
    std::map<std::string, int32_t> FCheckoutCounts; // by till reference
    std::string FLastReaderId;
    int32_t FNextNumber = 1;
};
