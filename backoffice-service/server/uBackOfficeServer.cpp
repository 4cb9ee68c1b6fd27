#include "uBackOfficeServer.h"

#include "uArrivingBody.h"
#include "uBodyAllowance.h"
#include "uPosError.h"
#include "uTlsFileCheck.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using TTcp = asio::ip::tcp;
using TErrorCode = beast::error_code;
using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char SYNC_PATH[] = "/api/backoffice-sync.php";
const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";

// Each phase of a connection has a deadline of its own that a byte now and then does not move.
// A body or an answer has a second more for every 64 KiB, so a till on a slow line still sends
// its largest configuration; a body must besides keep its rate all along, or lose its memory.
constexpr auto HANDSHAKE_DEADLINE = 10s;
constexpr auto HEAD_DEADLINE = 10s;
constexpr auto KEPT_HEAD_DEADLINE = 5s; // the next request on a kept connection
constexpr auto BODY_DEADLINE = 20s;
constexpr auto ANSWER_DEADLINE = 20s;
constexpr auto DRAIN_DEADLINE = 10s; // reading what a refused client still sends
constexpr auto CLOSE_DEADLINE = 2s;
constexpr auto STOP_CANCEL_AGAIN = 20ms;
constexpr uint64_t BYTES_PER_SECOND = 64 * 1024;
constexpr uint32_t HEAD_BYTES = 16 * 1024;
// As the service has always answered: a kept connection serves five requests.
constexpr int REQUESTS_PER_CONNECTION = 5;
const char KEEP_ALIVE[] = "timeout=5, max=5";
// A stopping service commits nothing in the last two seconds before its deadline: a commit
// under way then is over, and its answer written, before it.
constexpr auto LAST_COMMIT_BEFORE_DEADLINE = 2s;

std::chrono::seconds ForBytes(std::chrono::seconds ABase, uint64_t ABytes)
{
    return ABase + std::chrono::seconds(ABytes / BYTES_PER_SECOND);
}

// What connections are counted under: the address, or for IPv6 its /64 network, which one
// host usually holds whole.
std::string AddressKey(const asio::ip::address &AAddress)
{
    if (AAddress.is_v4())
        return AAddress.to_string();
    const asio::ip::address_v6 Address = AAddress.to_v6();
    if (Address.is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, Address).to_string();
    asio::ip::address_v6::bytes_type Bytes = Address.to_bytes();
    std::fill(Bytes.begin() + 8, Bytes.end(), 0);
    return asio::ip::address_v6(Bytes).to_string() + "/64";
}

// How long the kernel held a connection, established, before it was accepted: the time since
// the connection last sent data, which before the accept is none, so since its handshake, to
// the kernel's clock tick. A till's wait in the listener's queue is part of its handshake.
TClock::duration Queued(TTcp::socket &ASocket)
{
    tcp_info Info{};
    socklen_t Size = sizeof Info;
    if (getsockopt(ASocket.native_handle(), IPPROTO_TCP, TCP_INFO, &Info, &Size) != 0)
        return {};
    return std::chrono::milliseconds(Info.tcpi_last_data_sent);
}

} // namespace

namespace {

// The processors this process may run on (a task set, a container's CPU set), not the
// machine's.
unsigned UsableProcessors()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&Set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

uint64_t BackOfficeBodyBytesLimit()
{
    const long Pages = sysconf(_SC_PHYS_PAGES);
    const long PageSize = sysconf(_SC_PAGE_SIZE);
    const uint64_t Memory = Pages > 0 && PageSize > 0
                                ? static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize)
                                : 0;
    return std::max<uint64_t>(Memory / 4, BACKOFFICE_BODY_BYTES_PER_ADDRESS);
}

size_t BackOfficeWorkerCount()
{
    // A sync's store work keeps a processor busy, the database's or ours, more than it waits on
    // a disk. Beyond about one per core in flight, a burst of full batches makes the database's
    // backends queue for the same index and table pages and for extending the table, and
    // waiting there costs more than the work: the burst then takes longer instead of
    // overlapping. Requests beyond these wait in the pool's queue, holding no connection.
    return std::clamp<size_t>(UsableProcessors(), 4, 64);
}

namespace {

// TLS handshakes are the connections' threads' work: one a core, at least two.
size_t ConnectionThreadCount()
{
    return std::clamp(UsableProcessors(), 2u, 8u);
}

size_t ReadyConnectionLimit()
{
    // Every connection is a descriptor; some stay for the store, the log and the listener.
    rlimit Limit{};
    if (getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return 1000;
    return Limit.rlim_cur > 512 ? static_cast<size_t>(Limit.rlim_cur) - 256
                                : static_cast<size_t>(Limit.rlim_cur) / 2;
}

class TConnection;

// What the server and its connections share.
struct TServerCore {
    TServerCore(IBackOfficeStore &AStore, std::function<void(const std::string &)> ALog)
        : Store(AStore), Log(std::move(ALog)), MaxConnections(ReadyConnectionLimit()),
          Bodies(BACKOFFICE_BODY_BYTES_PER_ADDRESS, BackOfficeBodyBytesLimit()),
          Workers(BackOfficeWorkerCount())
    {
        const size_t Threads = ConnectionThreadCount();
        for (size_t Index = 0; Index < Threads; ++Index) {
            Ios.push_back(std::make_unique<asio::io_context>(1));
            KeepRunning.emplace_back(Ios.back()->get_executor());
        }
    }

    void Write(const std::string &ALine)
    {
        if (Log)
            Log(ALine);
    }
    // Counts a new connection from the address; false when it is one too many.
    bool Admit(const std::string &AAddressKey)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        TAddress &FromAddress = PerAddress[AAddressKey];
        if (Connections >= MaxConnections ||
            FromAddress.Connections >= BACKOFFICE_CONNECTIONS_PER_ADDRESS) {
            if (FromAddress.Connections == 0)
                PerAddress.erase(AAddressKey);
            return false;
        }
        ++FromAddress.Connections;
        ++Connections;
        return true;
    }
    void Release(const std::string &AAddressKey)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        const auto Found = PerAddress.find(AAddressKey);
        if (Found != PerAddress.end() && --Found->second.Connections <= 0)
            PerAddress.erase(Found);
        --Connections;
    }
    void BeginRequest()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        ++Busy;
    }
    void EndRequest()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (--Busy == 0)
            Idle.notify_all();
    }

    // A whole request for the workers; false when the service is stopping.
    bool Queue(std::shared_ptr<TConnection> AConnection);
    // A worker's turn: the oldest request waiting, if any still does.
    void TakeNext();
    // A new connection among those a stop reaches; true when the service is stopping already,
    // and the connection is then counted as a request in hand.
    bool Enter(const std::shared_ptr<TConnection> &AConnection,
               std::list<std::weak_ptr<TConnection>>::iterator &AEntry)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        AEntry = Live.insert(Live.end(), AConnection);
        if (Stopping)
            ++Busy;
        return Stopping;
    }
    void Leave(std::list<std::weak_ptr<TConnection>>::iterator AEntry)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Live.erase(AEntry);
    }
    // Stops taking requests; gives those still waiting, and every connection, each counted as a
    // request in hand until it has been told (TConnection::StopNotice).
    std::pair<std::deque<std::shared_ptr<TConnection>>, std::vector<std::shared_ptr<TConnection>>>
    StopAll()
    {
        std::deque<std::shared_ptr<TConnection>> Taken;
        std::vector<std::shared_ptr<TConnection>> Connections;
        std::lock_guard<std::mutex> Guard(Lock);
        Stopping = true;
        Taken.swap(Waiting);
        for (const std::weak_ptr<TConnection> &Entry : Live)
            if (std::shared_ptr<TConnection> Connection = Entry.lock())
                Connections.push_back(std::move(Connection));
        Busy += static_cast<int>(Connections.size());
        return {std::move(Taken), std::move(Connections)};
    }

    struct TAddress {
        int Connections = 0;
    };

    IBackOfficeStore &Store;
    std::function<void(const std::string &)> Log;
    asio::ssl::context Tls{asio::ssl::context::tls_server};
    const size_t MaxConnections;
    TBodyAllowance Bodies;
    std::mutex Lock; // over the counts and the queue below
    std::map<std::string, TAddress> PerAddress;
    size_t Connections = 0;
    int Busy = 0; // requests with the workers or being answered, and a stop's notices
    std::condition_variable Idle;
    std::deque<std::shared_ptr<TConnection>> Waiting; // whole requests for the next free worker
    std::list<std::weak_ptr<TConnection>> Live;       // every connection, for a stop
    bool Stopping = false;
    // Lets every context's thread return once its handlers in hand are done.
    void StopContexts()
    {
        for (auto &Guard : KeepRunning)
            Guard.reset();
        for (auto &Io : Ios)
            Io->stop();
    }
    // Declared after what a connection uses, so a handler or queued work holding the last
    // reference to one goes first; the workers before the sockets' contexts.
    // Each thread runs a context of its own, and a connection's handlers all run on the one it
    // was given: a step of one connection never wakes another thread, which costs a loaded
    // machine more than the step.
    std::vector<std::unique_ptr<asio::io_context>> Ios;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> KeepRunning;
    asio::thread_pool Workers;
};

// One accepted connection: its handlers run one at a time on the connection's strand.
class TConnection : public std::enable_shared_from_this<TConnection> {
public:
    TConnection(TServerCore &ACore, TTcp::socket &&ASocket, std::string AAddressKey,
                TClock::duration AQueued)
        : FCore(ACore), FStream(std::move(ASocket), ACore.Tls), FAddressKey(std::move(AAddressKey)),
          FConnected(FAccepted - AQueued)
    {
    }
    ~TConnection()
    {
        Unhold();
        OPENSSL_cleanse(FResponse.body().data(), FResponse.body().size());
        DropParser();
        ReleaseBody();
        if (FEntered)
            FCore.Leave(FEntry);
        FCore.Release(FAddressKey);
    }

    void Start()
    {
        // Before its first handler runs: a stop that came first is a notice already given.
        FStopping = FCore.Enter(shared_from_this(), FEntry);
        FHeld = FStopping;
        FEntered = true;
        asio::dispatch(FStream.get_executor(),
                       beast::bind_front_handler(&TConnection::Handshake, shared_from_this()));
    }

    auto Executor() { return FStream.get_executor(); }

    // On a worker: the store's work on the whole request, then its answer on the strand.
    void Work()
    {
        const auto Taken = TClock::now();
        std::string Line;
        TBackOfficeAnswer Result;
        try {
            Result = AnswerBackOfficeRequest(FCore.Store, FBody, Line);
        } catch (const std::exception &Error) {
            Result = RefuseBackOfficeRequest(REFUSAL_STORE);
            Line = std::string("refused a request: ") + Error.what();
        }
        ReleaseBody();
        // A refusal says where it came from, so the shop can tell which till it was.
        if (Line.rfind("refused", 0) == 0)
            Line += " from " + FPeer;
        // Where a request's time went: the TLS handshake from the connection's arrival, the
        // part of it in the listener's queue, the wait for a worker and the worker's own
        // work, the store's above all.
        char Times[160];
        std::snprintf(Times, sizeof Times,
                      " [handshake %.1f ms, %.1f ms of it queued, waited %.1f ms, handled "
                      "%.1f ms]",
                      FHandshakeMs, FQueuedMs, MillisecondsBetween(FPosted, Taken),
                      MillisecondsSince(Taken));
        FCore.Write(Line + Times);
        AnswerOnStrand(std::move(Result));
    }
    // A request that waited for a worker when the service began to stop: not stored.
    void RefuseForStop()
    {
        ReleaseBody();
        FCore.Write("refused a request: the service is stopping");
        AnswerOnStrand(RefuseBackOfficeRequest(REFUSAL_STORE), true);
    }
    // On the strand, once the service began to stop: a request still arriving is answered 503
    // when its read returns, cancelled here; a connection in its handshake once that is done,
    // if it is done within CLOSE_DEADLINE (a till's takes milliseconds; one that sends nothing
    // does not hold the stop up). Either takes over the stop's count of this notice until it
    // is answered or closed. One with the workers or being answered goes on as it was.
    void StopNotice()
    {
        FStopping = true;
        if (FPhase != phOther)
            Hold();
        FCore.EndRequest();
        if (FPhase == phHandshake) {
            FStopTimer.expires_after(CLOSE_DEADLINE);
            FStopTimer.async_wait([Self = shared_from_this()](TErrorCode AError) {
                if (!AError && Self->FPhase == phHandshake)
                    Self->Close();
            });
        }
        CancelRead();
    }

private:
    // What a connection is waiting for: a stop cancels a read of a request, but lets a
    // handshake and the write of "100 Continue" end first, as a TLS record cut short would
    // spoil the answer after it.
    enum TPhase { phHandshake, phReading, phContinue, phOther };

    beast::tcp_stream &Lowest() { return beast::get_lowest_layer(FStream); }
    static double MillisecondsBetween(TClock::time_point AFrom, TClock::time_point ATo)
    {
        return std::chrono::duration<double, std::milli>(ATo - AFrom).count();
    }
    static double MillisecondsSince(TClock::time_point AFrom)
    {
        return MillisecondsBetween(AFrom, TClock::now());
    }

    void Handshake()
    {
        Lowest().expires_after(HANDSHAKE_DEADLINE);
        FStream.async_handshake(
            asio::ssl::stream_base::server,
            beast::bind_front_handler(&TConnection::OnHandshake, shared_from_this()));
    }
    void OnHandshake(TErrorCode AError)
    {
        FPhase = phOther;
        if (AError)
            return Close();
        FQueuedMs = MillisecondsBetween(FConnected, FAccepted);
        FHandshakeMs = MillisecondsSince(FConnected);
        ReadHead(HEAD_DEADLINE);
    }

    void ReadHead(std::chrono::seconds ADeadline)
    {
        if (FStopping)
            return StopRequest({});
        FParser.emplace();
        FParser->header_limit(HEAD_BYTES);
        FParser->body_limit(BACKOFFICE_MAX_BODY_BYTES);
        // The parser lives in the connection, so the connection outlives every call of it.
        FParser->get().body().Take = [this](size_t ABytes) { return TakeBody(ABytes); };
        FBodyGone = false;
        Lowest().expires_after(ADeadline);
        FPhase = phReading;
        http::async_read_header(
            FStream, FBuffer, *FParser,
            beast::bind_front_handler(&TConnection::OnHead, shared_from_this()));
    }
    void OnHead(TErrorCode AError, size_t)
    {
        FPhase = phOther;
        if (FStopping)
            return StopRequest(AError);
        if (AError)
            return Failed(AError);
        // What the body will be, for its rate; its memory counts only as it arrives.
        FDeclared =
            FParser->content_length().value_or(FParser->chunked() ? BACKOFFICE_MAX_BODY_BYTES : 0);
        const auto &Request = FParser->get();
        if (beast::iequals(Request[http::field::expect], "100-continue")) {
            Lowest().expires_after(HEAD_DEADLINE);
            FPhase = phContinue;
            asio::async_write(
                FStream, asio::buffer(CONTINUE, sizeof CONTINUE - 1),
                beast::bind_front_handler(&TConnection::OnContinue, shared_from_this()));
            return;
        }
        ReadBody();
    }
    void OnContinue(TErrorCode AError, size_t)
    {
        FPhase = phOther;
        if (AError)
            return Close();
        ReadBody();
    }

    void ReadBody()
    {
        if (FStopping)
            return StopRequest({});
        Lowest().expires_after(ForBytes(BODY_DEADLINE, FParser->content_length().value_or(0)));
        FWindowFrom = 0;
        WatchBody(2 * BACKOFFICE_BODY_WINDOW);
        FPhase = phReading;
        http::async_read(FStream, FBuffer, *FParser,
                         beast::bind_front_handler(&TConnection::OnBody, shared_from_this()));
    }
    void WatchBody(TClock::duration AWindow)
    {
        FBodyWindow.expires_after(AWindow);
        FBodyWindow.async_wait(
            beast::bind_front_handler(&TConnection::OnBodyWindow, shared_from_this()));
    }
    // Each window must bring its share of the body, or the rest of it; a body that falls
    // behind is cut, and its memory freed at once.
    void OnBodyWindow(TErrorCode AError)
    {
        if (AError || !FParser || FParser->is_done())
            return;
        const uint64_t Received = FParser->get().body().Size;
        const uint64_t Left = FDeclared > FWindowFrom ? FDeclared - FWindowFrom : 0;
        if (Received - FWindowFrom < std::min(BACKOFFICE_BODY_WINDOW_BYTES, Left)) {
            const uint64_t Held = FHeldBytes;
            ReleaseBody();
            LetBodyGo("cut a request body from " + PeerText() + ": it arrived slower than " +
                          std::to_string(BACKOFFICE_BODY_WINDOW_BYTES) + " bytes in " +
                          std::to_string(BACKOFFICE_BODY_WINDOW.count()) + " seconds",
                      Held);
            return Close();
        }
        FWindowFrom = Received;
        WatchBody(BACKOFFICE_BODY_WINDOW);
    }
    void OnBody(TErrorCode AError, size_t)
    {
        FBodyWindow.cancel();
        FPhase = phOther;
        if (AError)
            return FStopping ? StopRequest(AError) : Failed(AError);
        auto &Request = FParser->get();
        FKeepAlive = Request.keep_alive();
        if (Request.method() != http::verb::post ||
            Request.target() != beast::string_view(SYNC_PATH)) {
            FParser.reset();
            ReleaseBody();
            FCore.Write(std::string("refused a request: ") + REFUSAL_ENDPOINT);
            return Answer(RefuseBackOfficeRequest(REFUSAL_ENDPOINT));
        }
        // Only now, with the whole request here, does it wait for a worker; its body stays
        // counted until the worker is done with it.
        FBody = Request.body().Join();
        FParser.reset();
        FPeer = PeerText();
        Hold();
        FPosted = TClock::now();
        if (!FCore.Queue(shared_from_this()))
            RefuseForStop();
    }

    // A stop caught the request while it was arriving: answered 503 as those waiting for a
    // worker are, nothing of it stored, and what the client still sends is read and dropped a
    // while, so the answer is not lost to a reset. A kept connection with nothing of a next
    // request yet is closed, as between requests.
    void StopRequest(TErrorCode AError)
    {
        TErrorCode Ignored;
        if ((AError && AError != asio::error::operation_aborted) || !Lowest().socket().is_open())
            return Close();
        const bool Nothing = FRequests > 0 && (!FParser || !FParser->is_header_done()) &&
                             FBuffer.size() == 0 && Lowest().socket().available(Ignored) == 0;
        if (Nothing)
            return Close();
        DropParser();
        ReleaseBody();
        FCore.Write("refused a request: the service is stopping");
        FDrain = true;
        Answer(RefuseBackOfficeRequest(REFUSAL_STORE), true);
    }

    // Counts ABytes more of the body against its address before they are kept. A body refused
    // for an allowance lets go of its bytes now, not when its connection ends, so the next of
    // its address finds them free.
    bool TakeBody(size_t ABytes)
    {
        if (FBodyGone)
            return false;
        const TBodyAllowance::THold Outcome = FCore.Bodies.Hold(FAddressKey, FHeldBytes, ABytes);
        if (Outcome == TBodyAllowance::bhHeld) {
            FHeldBytes += ABytes;
            return true;
        }
        const uint64_t Held = FHeldBytes;
        FHeldBytes = 0; // released with the refusal
        LetBodyGo("refused a request body from " + PeerText() + ": too many bodies are arriving " +
                      (Outcome == TBodyAllowance::bhAddressFull ? "from its address" : "in all"),
                  Held);
        return false;
    }
    // A body refused or cut: its blocks wiped and freed, nothing more of it taken, and a line
    // with why and the bytes it held.
    void LetBodyGo(const std::string &AWhy, uint64_t AHeld)
    {
        FBodyGone = true;
        FParser->get().body().Wipe();
        if (FCore.Bodies.MayLog(FAddressKey))
            FCore.Write(AWhy + "; freed the " + std::to_string(AHeld) + " bytes it held");
    }

    // The remote address for the log, an IPv4 one as such.
    std::string PeerText()
    {
        TErrorCode NoPeer;
        asio::ip::address Peer = Lowest().socket().remote_endpoint(NoPeer).address();
        if (Peer.is_v6() && Peer.to_v6().is_v4_mapped())
            Peer = asio::ip::make_address_v4(asio::ip::v4_mapped, Peer.to_v6());
        return NoPeer ? std::string("?") : Peer.to_string();
    }

    // A request that could not be read: over the cap or an allowance, not HTTP, or a client
    // gone or too slow.
    void Failed(TErrorCode AError)
    {
        // Cut: nothing to answer.
        if (!Lowest().socket().is_open())
            return Close();
        if (AError == asio::error::no_buffer_space) {
            DropParser();
            ReleaseBody();
            FDrain = true;
            return Answer(RefuseBackOfficeRequest(REFUSAL_STORE), true);
        }
        if (AError == http::error::body_limit) {
            FCore.Write(std::string("refused a request: ") + REFUSAL_TOO_LARGE);
            // The client may still be sending: what it sends is read and dropped, so the
            // answer is not lost to a reset.
            FDrain = true;
            return Answer(RefuseBackOfficeRequest(REFUSAL_TOO_LARGE), true);
        }
        const bool NotHttp =
            AError.category() == http::make_error_code(http::error::bad_target).category() &&
            AError != http::error::end_of_stream && AError != http::error::partial_message;
        if (NotHttp) {
            TBackOfficeAnswer Refusal = RefuseBackOfficeRequest(REFUSAL_ENDPOINT);
            Refusal.Status = 400;
            return Answer(std::move(Refusal), true);
        }
        Close();
    }

    void AnswerOnStrand(TBackOfficeAnswer AAnswer, bool AClose = false)
    {
        asio::post(FStream.get_executor(),
                   [Self = shared_from_this(), Result = std::move(AAnswer), AClose]() mutable {
                       Self->Answer(std::move(Result), AClose);
                   });
    }
    // The answer as the service has always written it; closed after the fifth request, or
    // when either side asked for it.
    void Answer(TBackOfficeAnswer AAnswer, bool AClose = false)
    {
        ++FRequests;
        FClosing = AClose || FStopping || !FKeepAlive || FRequests >= REQUESTS_PER_CONNECTION;
        FResponse = {};
        FResponse.version(11);
        FResponse.result(static_cast<unsigned>(AAnswer.Status));
        if (FClosing)
            FResponse.set(http::field::connection, "close");
        FResponse.set(http::field::content_length, std::to_string(AAnswer.Body.size()));
        FResponse.set(http::field::content_type, "application/json");
        if (!FClosing)
            FResponse.set(http::field::keep_alive, KEEP_ALIVE);
        FResponse.body() = std::move(AAnswer.Body);
        Lowest().expires_after(ForBytes(ANSWER_DEADLINE, FResponse.body().size()));
        http::async_write(FStream, FResponse,
                          beast::bind_front_handler(&TConnection::OnAnswered, shared_from_this()));
    }
    void OnAnswered(TErrorCode AError, size_t)
    {
        // The answer may carry group keys.
        OPENSSL_cleanse(FResponse.body().data(), FResponse.body().size());
        if (AError)
            return Close();
        // A stop's refusal stays in hand until the client has read it and gone.
        if (FDrain)
            return Drain();
        Unhold();
        if (FClosing)
            return Shutdown();
        ReadHead(KEPT_HEAD_DEADLINE);
    }

    void Drain()
    {
        // What comes now is dropped: no body is held for it.
        DropParser();
        ReleaseBody();
        Lowest().expires_after(FStopping ? CLOSE_DEADLINE : DRAIN_DEADLINE);
        ReadAndDrop();
    }
    void ReadAndDrop()
    {
        FStream.async_read_some(
            asio::buffer(FScratch),
            beast::bind_front_handler(&TConnection::OnDropped, shared_from_this()));
    }
    void OnDropped(TErrorCode AError, size_t)
    {
        if (AError)
            return Close();
        ReadAndDrop();
    }

    void Shutdown()
    {
        Lowest().expires_after(CLOSE_DEADLINE);
        FStream.async_shutdown([Self = shared_from_this()](TErrorCode) { Self->Close(); });
    }
    void Close()
    {
        TErrorCode Ignored;
        FBodyWindow.cancel();
        FStopTimer.cancel();
        Lowest().socket().shutdown(TTcp::socket::shutdown_both, Ignored);
        Lowest().close();
        Unhold();
    }

    // Counted with the core's requests in hand, which a stop waits for.
    void Hold()
    {
        if (!FHeld)
            FCore.BeginRequest();
        FHeld = true;
    }
    void Unhold()
    {
        if (FHeld)
            FCore.EndRequest();
        FHeld = false;
    }

    // A cancel reaches only the socket operation under way at that moment, and the read of a
    // request is a chain of them (the TLS layer's records, the parser's steps): one may just be
    // between two. So the cancel is made again until the read has returned.
    void CancelRead()
    {
        if (FPhase != phReading)
            return;
        Lowest().cancel();
        FStopTimer.expires_after(STOP_CANCEL_AGAIN);
        FStopTimer.async_wait([Self = shared_from_this()](TErrorCode AError) {
            if (!AError)
                Self->CancelRead();
        });
    }

    // The parser gone, and what it had of a body wiped (its count goes with ReleaseBody).
    void DropParser()
    {
        if (!FParser)
            return;
        FParser->get().body().Wipe();
        FParser.reset();
    }

    // The body's memory freed, and no longer counted against its address.
    void ReleaseBody()
    {
        OPENSSL_cleanse(FBody.data(), FBody.size());
        std::string().swap(FBody);
        if (FHeldBytes > 0)
            FCore.Bodies.Release(FAddressKey, FHeldBytes);
        FHeldBytes = 0;
    }

    TServerCore &FCore;
    beast::ssl_stream<beast::tcp_stream> FStream;
    const std::string FAddressKey;
    beast::flat_buffer FBuffer;
    std::optional<http::request_parser<TArrivingBody>> FParser;
    asio::steady_timer FBodyWindow{FStream.get_executor()};
    asio::steady_timer FStopTimer{FStream.get_executor()}; // a stop's grace or its next cancel
    uint64_t FHeldBytes = 0;  // of body arrived, counted against the address
    uint64_t FDeclared = 0;   // the body's length as its head gave it (a chunked one: the cap)
    uint64_t FWindowFrom = 0; // body bytes received when the window began
    std::string FBody;        // a whole request's, for the worker
    std::string FPeer;        // the address it came from, for the log
    http::response<http::string_body> FResponse;
    std::array<char, 4096> FScratch{};
    const TClock::time_point FAccepted = TClock::now();
    const TClock::time_point FConnected; // as the kernel established it, before the accept
    TClock::time_point FPosted;          // handed to the workers
    double FHandshakeMs = 0.0;
    double FQueuedMs = 0.0;
    int FRequests = 0;
    bool FKeepAlive = false;
    bool FClosing = false;
    bool FDrain = false;
    bool FHeld = false;     // counted with the core's requests in hand
    bool FBodyGone = false; // the body being read was refused or cut
    bool FStopping = false; // the service is stopping: no request of it goes to the workers
    bool FEntered = false;  // among the core's connections, at FEntry
    TPhase FPhase = phHandshake;
    std::list<std::weak_ptr<TConnection>>::iterator FEntry;
};

bool TServerCore::Queue(std::shared_ptr<TConnection> AConnection)
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (Stopping)
            return false;
        Waiting.push_back(std::move(AConnection));
    }
    asio::post(Workers, [this] { TakeNext(); });
    return true;
}

void TServerCore::TakeNext()
{
    std::shared_ptr<TConnection> Next;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        // A stop answered those still waiting itself.
        if (Waiting.empty())
            return;
        Next = std::move(Waiting.front());
        Waiting.pop_front();
    }
    Next->Work();
}

} // namespace

struct TBackOfficeServer::TImpl : TServerCore {
    TImpl(IBackOfficeStore &AStore, const TBackOfficeServerOptions &AOptions,
          std::function<void(const std::string &)> ALog)
        : TServerCore(AStore, std::move(ALog)), Options(AOptions)
    {
    }

    void Accept()
    {
        // The contexts in turn; NextIo is touched on the acceptor's strand alone.
        asio::io_context &Next = *Ios[NextIo++ % Ios.size()];
        Acceptor.async_accept(asio::make_strand(Next),
                              [this](TErrorCode AError, TTcp::socket ASocket) {
                                  OnAccept(AError, std::move(ASocket));
                              });
    }
    void OnAccept(TErrorCode AError, TTcp::socket ASocket)
    {
        if (AError == asio::error::operation_aborted || !Acceptor.is_open())
            return;
        if (AError) {
            // Out of descriptors, most likely: connections end within their deadlines.
            Pause.expires_after(50ms);
            Pause.async_wait([this](TErrorCode APaused) {
                if (!APaused)
                    Accept();
            });
            return;
        }
        TErrorCode Error;
        const TTcp::endpoint Remote = ASocket.remote_endpoint(Error);
        const std::string Key = Error ? std::string() : AddressKey(Remote.address());
        if (!Error && Admit(Key)) {
            ASocket.set_option(TTcp::no_delay(true), Error);
            const TClock::duration InQueue = Queued(ASocket);
            std::make_shared<TConnection>(*this, std::move(ASocket), Key, InQueue)->Start();
        } else {
            ASocket.close(Error);
        }
        Accept();
    }

    TBackOfficeServerOptions Options;
    std::mutex RunLock;
    bool StopRequested = false;
    bool Started = false;
    size_t NextIo = 0;
    TTcp::acceptor Acceptor{asio::make_strand(*Ios.front())};
    asio::steady_timer Pause{Acceptor.get_executor()};
};

TBackOfficeServer::TBackOfficeServer(IBackOfficeStore &AStore,
                                     const TBackOfficeServerOptions &AOptions,
                                     std::function<void(const std::string &)> ALog)
    : FImpl(std::make_unique<TImpl>(AStore, AOptions, std::move(ALog)))
{
    CheckTlsFiles(AOptions.CertificateFile, AOptions.KeyFile);
    asio::ssl::context &Tls = FImpl->Tls;
    TErrorCode Error;
    Tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_compression,
                    Error);
    if (!Error)
        Tls.use_certificate_chain_file(AOptions.CertificateFile, Error);
    if (!Error)
        Tls.use_private_key_file(AOptions.KeyFile, asio::ssl::context::pem, Error);
    if (Error || SSL_CTX_check_private_key(Tls.native_handle()) != 1 ||
        SSL_CTX_set_min_proto_version(Tls.native_handle(), TLS1_2_VERSION) != 1)
        throw EPosError("TLS could not start with the certificate and key given.");
    // An idle connection keeps no TLS buffers.
    SSL_CTX_set_mode(Tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    // A till opens a new session for every request and never resumes one: no session is
    // kept, and no ticket made and sent after each handshake.
    SSL_CTX_set_session_cache_mode(Tls.native_handle(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(Tls.native_handle(), SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(Tls.native_handle(), 0);
}

TBackOfficeServer::~TBackOfficeServer()
{
    Stop();
}

TBackOfficeListener::TBackOfficeListener(const std::string &AAddress, uint16_t APort)
{
    const std::string Where =
        (AAddress.find(':') == std::string::npos ? AAddress : "[" + AAddress + "]") + ":" +
        std::to_string(APort);
    asio::io_context Io;
    TErrorCode Error;
    TTcp::resolver Resolver(Io);
    const auto Endpoints =
        Resolver.resolve(AAddress, std::to_string(APort), TTcp::resolver::passive, Error);
    TTcp::acceptor Acceptor(Io);
    if (!Error && !Endpoints.empty()) {
        const TTcp::endpoint Endpoint = *Endpoints.begin();
        FIpv6 = Endpoint.protocol() == TTcp::v6();
        Acceptor.open(Endpoint.protocol(), Error);
        if (!Error)
            Acceptor.set_option(TTcp::acceptor::reuse_address(true), Error);
        // Accepted connections take it from the listening socket: an answer's body does not
        // wait for the till's delayed acknowledgement of its head.
        if (!Error)
            Acceptor.set_option(TTcp::no_delay(true), Error);
        if (!Error)
            Acceptor.bind(Endpoint, Error);
        // A long queue: a connection dropped there is tried again by the till's TCP only a
        // second later, and a shop's tills sync at once.
        if (!Error)
            Acceptor.listen(SOMAXCONN, Error);
    }
    if (Error || Endpoints.empty()) {
        std::string Why = Error ? Error.message() : "no such address";
        if (Error == asio::error::address_in_use)
            Why = "the address is in use by another program";
        else if (Error == asio::error::access_denied)
            Why = "permission denied: a port below 1024 needs root or CAP_NET_BIND_SERVICE";
        throw EPosError("The service could not listen on " + Where + ": " + Why + ".");
    }
    FSocket = Acceptor.release();
}

TBackOfficeListener::TBackOfficeListener(TBackOfficeListener &&AOther) noexcept
    : FSocket(std::exchange(AOther.FSocket, -1)), FIpv6(AOther.FIpv6)
{
}

TBackOfficeListener::~TBackOfficeListener()
{
    if (FSocket >= 0)
        close(FSocket);
}

void TBackOfficeServer::Bind()
{
    Bind(TBackOfficeListener(FImpl->Options.Address, FImpl->Options.Port));
}

void TBackOfficeServer::Bind(TBackOfficeListener AListener)
{
    TTcp::acceptor &Acceptor = FImpl->Acceptor;
    Acceptor.assign(AListener.FIpv6 ? TTcp::v6() : TTcp::v4(), AListener.FSocket);
    AListener.FSocket = -1;
    const TTcp::endpoint Bound = Acceptor.local_endpoint();
    FPort = Bound.port();
    const std::string Address = Bound.address().to_string();
    FEndpoint =
        (Bound.address().is_v6() ? "[" + Address + "]" : Address) + ":" + std::to_string(FPort);
}

void TBackOfficeServer::Run()
{
    {
        std::lock_guard<std::mutex> Guard(FImpl->RunLock);
        if (FImpl->StopRequested)
            return;
        FImpl->Started = true;
    }
    asio::post(FImpl->Acceptor.get_executor(), [Impl = FImpl.get()] { Impl->Accept(); });
    std::vector<std::thread> Others;
    for (size_t Index = 1; Index < FImpl->Ios.size(); ++Index)
        Others.emplace_back([Io = FImpl->Ios[Index].get()] { Io->run(); });
    FImpl->Ios.front()->run();
    for (std::thread &Other : Others)
        Other.join();
    // A request still under way at the deadline can commit no more; its end is waited for, as
    // it uses the store.
    FImpl->Workers.join();
    FImpl->Store.RefuseCommitsFrom(TClock::time_point::max());
}

void TBackOfficeServer::Stop()
{
    TImpl &Impl = *FImpl;
    {
        std::lock_guard<std::mutex> Guard(Impl.RunLock);
        const bool Again = Impl.StopRequested;
        Impl.StopRequested = true;
        if (Again || !Impl.Started) {
            Impl.StopContexts();
            return;
        }
    }
    const auto Deadline = TClock::now() + BACKOFFICE_STOP_DEADLINE;
    Impl.Store.RefuseCommitsFrom(Deadline - LAST_COMMIT_BEFORE_DEADLINE);
    asio::post(Impl.Acceptor.get_executor(), [&Impl] {
        TErrorCode Ignored;
        Impl.Acceptor.close(Ignored);
        Impl.Pause.cancel();
    });
    // Not started: answered at once, stored never. Those still arriving are answered so too;
    // those under way get until the deadline.
    auto [Waiting, Connections] = Impl.StopAll();
    for (const std::shared_ptr<TConnection> &Request : Waiting)
        Request->RefuseForStop();
    for (const std::shared_ptr<TConnection> &Connection : Connections)
        asio::post(Connection->Executor(), [Connection] { Connection->StopNotice(); });
    {
        std::unique_lock<std::mutex> Guard(Impl.Lock);
        Impl.Idle.wait_until(Guard, Deadline, [&Impl] { return Impl.Busy == 0; });
    }
    Impl.StopContexts();
}
