/*
 * Sends one checked HTTPS request through a fresh libcurl easy handle and turns the outcome into a
 * THttpsResponse. Perform first refuses any method, host, path or header that could reshape the
 * request, then builds the header lists and sets every option, so any failing step ends as hfSetup
 * before a byte is sent. During the transfer, one TTransfer is shared by three callbacks: one caps
 * the body, one counts header bytes, and one aborts after a stall. Afterwards, libcurl's timing
 * and sizes decide whether the request may have left, which failure kind applies and the cause
 * text for the log.
 */
#include "uHttpsClient.h"
#include "uHttpsSteps.h"

#include "uClock.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// curl_global_init must run once per process, before any handle is made; call_once keeps
// concurrent first requests from running it twice.
std::once_flag GCurlStarted;

void StartCurl()
{
    std::call_once(GCurlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share.
struct TTransfer {
    CURL *Handle = nullptr;
    std::string *Body = nullptr;
    // Upper bound on the bytes kept in Body; WriteBody refuses any chunk that would pass it.
    size_t MaxBytes = 0;
    bool TooLarge = false;
    int64_t StallMs = 0;
    // The SystemTickMs() value when Moved last changed, or when the TLS session was not yet up.
    int64_t LastMoveTick = 0;
    // Starts at -1 so the first progress report always counts as movement, even with 0 bytes
    // moved.
    curl_off_t LastMoved = -1;
    // Header bytes arrive through CountHeader and are added to the moved total, so a slowly
    // arriving header section also counts as progress.
    curl_off_t HeaderBytes = 0;
    bool Stalled = false;
};

size_t WriteBody(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *Transfer = static_cast<TTransfer *>(AUser);
    const size_t Bytes = ASize * ACount;
    // The check comes before the append, so Body never grows past MaxBytes. With a limit of 100
    // and 95 bytes held, a 10-byte chunk is refused. Returning a count other than Bytes makes
    // libcurl end the transfer with a write error.
    if (Transfer->Body->size() + Bytes > Transfer->MaxBytes) {
        Transfer->TooLarge = true;
        return 0;
    }
    Transfer->Body->append(AData, Bytes);
    return Bytes;
}

size_t CountHeader(char * /*AData*/, size_t ASize, size_t ACount, void *AUser)
{
    // Only the size is kept; the header text itself is not stored.
    static_cast<TTransfer *>(AUser)->HeaderBytes += static_cast<curl_off_t>(ASize * ACount);
    return ASize * ACount;
}

// The stall limit: once the TLS session is up, sending and receiving each may go this long
// without a byte moving. Connecting has a limit of its own.
int CheckStall(void *AUser, curl_off_t /*ADownloadTotal*/, curl_off_t ADownloaded,
               curl_off_t /*AUploadTotal*/, curl_off_t AUploaded)
{
    auto *Transfer = static_cast<TTransfer *>(AUser);
    const int64_t Now = SystemTickMs();
    curl_off_t Connected = 0;
    // CURLINFO_APPCONNECT_TIME_T stays 0 until the TLS handshake is done, so until then the tick
    // keeps being reset and only the connect timeout applies.
    curl_easy_getinfo(Transfer->Handle, CURLINFO_APPCONNECT_TIME_T, &Connected);
    const curl_off_t Moved = ADownloaded + AUploaded + Transfer->HeaderBytes;
    // Any change in the moved total restarts the stall clock; the download, upload and header
    // counts are summed, so movement in either direction counts.
    if (Connected == 0 || Moved != Transfer->LastMoved) {
        Transfer->LastMoved = Moved;
        Transfer->LastMoveTick = Now;
        return 0;
    }
    // With StallMs 15000 and the last movement at tick 1000, a report at tick 16000 gives 15000,
    // which reaches the limit; a nonzero return makes libcurl abort the transfer.
    if (Now - Transfer->LastMoveTick >= Transfer->StallMs) {
        Transfer->Stalled = true;
        return 1;
    }
    return 0;
}

bool IsHostName(const std::string &AHost)
{
    // Letters, digits, hyphens and dots only: no colon, slash, at sign or space, so the host
    // cannot add a port, user or path to the URL built from it.
    if (AHost.empty())
        return false;
    for (const char Character : AHost)
        if (!((Character >= 'a' && Character <= 'z') || (Character >= 'A' && Character <= 'Z') ||
              (Character >= '0' && Character <= '9') || Character == '-' || Character == '.'))
            return false;
    return true;
}

// Printable ASCII without blanks or a fragment: nothing that could end the request line or
// change where the request goes.
bool IsRequestPath(const std::string &APath)
{
    if (APath.empty() || APath.front() != '/')
        return false;
    // On a signed char, bytes from 0x80 upward are negative and so fail the <= ' ' test; on an
    // unsigned char, they fail the >= 0x7F test. Either way, only printable ASCII passes.
    for (const char Character : APath)
        if (Character <= ' ' || Character >= 0x7F || Character == '#')
            return false;
    return true;
}

// A header line may not carry a line break into the request.
bool IsHeaderLine(const std::string &ALine)
{
    // The >= 0 guard lets bytes from 0x80 upward through, so UTF-8 text is kept, while CR, LF and
    // other control characters except tab are refused. An empty line passes.
    for (const char Character : ALine)
        if ((Character >= 0 && Character < ' ' && Character != '\t') || Character == 0x7F)
            return false;
    return true;
}

bool IsSetupFailure(CURLcode ACode)
{
    // Codes that come from the handle, the options or the build rather than from the network or
    // the peer.
    return ACode == CURLE_FAILED_INIT || ACode == CURLE_URL_MALFORMAT ||
           ACode == CURLE_UNSUPPORTED_PROTOCOL || ACode == CURLE_OUT_OF_MEMORY ||
           ACode == CURLE_BAD_FUNCTION_ARGUMENT || ACode == CURLE_NOT_BUILT_IN ||
           ACode == CURLE_UNKNOWN_OPTION;
}

bool Mentions(const std::string &AText, const char *AWords)
{
    // A plain, case-sensitive substring search in libcurl's error text.
    return AText.find(AWords) != std::string::npos;
}

// What went wrong, for the log and for whoever sets up the machine: a certificate its store
// does not trust reads differently from a service that is down.
std::string FailureCause(CURLcode ACode, long ASystemError, const std::string &ADetail,
                         const std::string &AHost, bool AStalled)
{
    // A stall is checked first because it ends the transfer with libcurl's callback-abort code
    // rather than a timeout code.
    if (AStalled || ACode == CURLE_OPERATION_TIMEDOUT)
        return "the connection to " + AHost + " timed out";
    switch (ACode) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // The certificate failure is split by words in libcurl's detail text; anything not matched
        // is reported as an untrusted authority.
        if (Mentions(ADetail, "subject name") || Mentions(ADetail, "does not match"))
            return "the certificate presented for " + AHost + " is for another name";
        if (Mentions(ADetail, "expired") || Mentions(ADetail, "not yet valid"))
            return "the certificate of " + AHost + " is out of its dates";
        return "the certificate of " + AHost +
               " is not trusted by this till: its authority is not in the system's store of "
               "certificates";
    case CURLE_SSL_CACERT_BADFILE:
        return "the system's store of trusted certificates could not be read";
    case CURLE_SSL_CONNECT_ERROR:
        return "the secure connection to " + AHost + " could not be set up";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the name " + AHost + " could not be found (DNS)";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the proxy's name could not be found (DNS)";
    case CURLE_COULDNT_CONNECT:
        if (ASystemError == ECONNREFUSED || Mentions(ADetail, "refused"))
            return "the connection to " + AHost + " was refused: nothing listens on its port";
        return "the address of " + AHost + " could not be reached";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "the connection to " + AHost + " was closed before its answer";
    default:
        // For codes without a message of their own, libcurl's text serves as the cause.
        return ADetail;
    }
}

using THeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

bool Append(THeaderList &AList, const std::string &ALine)
{
    // On failure, curl_slist_append returns null and leaves the old list whole, so AList still
    // owns it and frees it.
    curl_slist *Extended = curl_slist_append(AList.get(), ALine.c_str());
    if (!Extended)
        return false;
    // Released first because Extended can be the same list as the old head; reset would otherwise
    // free the list that Extended still holds.
    AList.release();
    AList.reset(Extended);
    return true;
}

// The request; with ASteps, also where its time went.
THttpsResponse Perform(const THttpsRequest &ARequest, const THttpsTestRoute *ATestRoute,
                       THttpsSteps *ASteps)
{
    THttpsResponse Response;
    const bool Post = ARequest.Method == "POST";
    // Everything refused here is refused before libcurl is started or any handle is made, and it
    // is reported as hfRefused.
    if ((!Post && ARequest.Method != "GET") || !IsHostName(ARequest.Host) ||
        !IsRequestPath(ARequest.Path) || ARequest.Port == 0 || !IsHeaderLine(ARequest.UserAgent)) {
        Response.Failure = THttpsFailure::hfRefused;
        return Response;
    }
    for (const std::string &Line : ARequest.Headers)
        if (!IsHeaderLine(Line)) {
            Response.Failure = THttpsFailure::hfRefused;
            return Response;
        }

    StartCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    THeaderList Headers(nullptr, &curl_slist_free_all);
    THeaderList ConnectTo(nullptr, &curl_slist_free_all);
    // Once Ready is false, the && skips the remaining appends, so a null handle or an allocation
    // failure ends as hfSetup.
    bool Ready = static_cast<bool>(Handle);
    for (const std::string &Line : ARequest.Headers)
        Ready = Ready && Append(Headers, Line);
    // No "Expect: 100-continue" pause before a body.
    Ready = Ready && Append(Headers, "Expect:");
    // CURLOPT_CONNECT_TO takes "host:port:address:port", which redirects the socket only, leaving
    // the URL and certificate name checks unchanged.
    if (ATestRoute)
        Ready = Ready &&
                Append(ConnectTo, ARequest.Host + ":" + std::to_string(ARequest.Port) + ":" +
                                      ATestRoute->Address + ":" + std::to_string(ATestRoute->Port));
    if (!Ready) {
        Response.Failure = THttpsFailure::hfSetup;
        return Response;
    }

    CURL *Curl = Handle.get();
    // Zero-filled, so an empty first character afterwards means libcurl wrote no error text and
    // curl_easy_strerror is used instead.
    char ErrorText[CURL_ERROR_SIZE] = {};
    TTransfer Transfer;
    Transfer.Handle = Curl;
    Transfer.Body = &Response.Body;
    Transfer.MaxBytes = ARequest.MaxResponseBytes;
    Transfer.StallMs = ARequest.StallTimeoutMs;
    // The stall clock starts at setup, so the first progress report never sees a stale tick.
    Transfer.LastMoveTick = SystemTickMs();

    std::string Url = "https://" + ARequest.Host;
    // The default port 443 is left out of the URL; any other port is written after the host.
    if (ARequest.Port != 443)
        Url += ":" + std::to_string(ARequest.Port);
    Url += ARequest.Path;

    bool Set = true;
    // A failed option makes Set false and keeps it false, while the later setopt calls still run;
    // one check after all of them decides.
    const auto Option = [&Set](CURLcode ACode) { Set = Set && ACode == CURLE_OK; };
    Option(curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorText));
    Option(curl_easy_setopt(Curl, CURLOPT_URL, Url.c_str()));
    // Only https is allowed as a protocol, and with FOLLOWLOCATION and MAXREDIRS both at 0, a
    // redirect answer is returned as it stands.
    Option(curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "https"));
    Option(curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}));
    Option(curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 0L));
    Option(curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 0L));
    Option(curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L));
    Option(curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L));
    Option(curl_easy_setopt(Curl, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}));
    // NOSIGNAL keeps libcurl's timeouts from using signals, which the other threads of the process
    // would otherwise receive.
    Option(curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L));
    // FRESH_CONNECT and FORBID_REUSE make each call open and close its own connection, with none
    // shared between requests.
    Option(curl_easy_setopt(Curl, CURLOPT_FRESH_CONNECT, 1L));
    Option(curl_easy_setopt(Curl, CURLOPT_FORBID_REUSE, 1L));
    Option(curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT_MS, long{ARequest.ConnectTimeoutMs}));
    Option(curl_easy_setopt(Curl, CURLOPT_USERAGENT, ARequest.UserAgent.c_str()));
    Option(curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers.get()));
    Option(curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &WriteBody));
    Option(curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &Transfer));
    Option(curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &CountHeader));
    Option(curl_easy_setopt(Curl, CURLOPT_HEADERDATA, &Transfer));
    // The progress callback CheckStall is only called while NOPROGRESS is 0.
    Option(curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L));
    Option(curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &CheckStall));
    Option(curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &Transfer));
    if (Post) {
        Option(curl_easy_setopt(Curl, CURLOPT_POST, 1L));
        // The size is set before the data pointer, so a body holding zero bytes is sent whole
        // rather than up to its first zero. POSTFIELDS is not copied, so ARequest.Body must stay
        // alive until curl_easy_perform returns.
        Option(curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(ARequest.Body.size())));
        Option(curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, ARequest.Body.data()));
    } else {
        Option(curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L));
    }
    if (ATestRoute) {
        Option(curl_easy_setopt(Curl, CURLOPT_CONNECT_TO, ConnectTo.get()));
        Option(curl_easy_setopt(Curl, CURLOPT_CAINFO, ATestRoute->CaFile.c_str()));
        // CAPATH is cleared so the test route's CaFile is the only trusted authority.
        Option(curl_easy_setopt(Curl, CURLOPT_CAPATH, static_cast<char *>(nullptr)));
        // The stand-in is reached directly whatever proxy the environment names.
        Option(curl_easy_setopt(Curl, CURLOPT_PROXY, ""));
        if (!ATestRoute->SourceAddress.empty())
            Option(curl_easy_setopt(Curl, CURLOPT_INTERFACE,
                                    ("host!" + ATestRoute->SourceAddress).c_str()));
    }
    if (!Set) {
        Response.Failure = THttpsFailure::hfSetup;
        Response.Detail = ErrorText;
        return Response;
    }

    const CURLcode Result = curl_easy_perform(Curl);
    long Status = 0;
    long RequestBytes = 0;
    curl_off_t Connected = 0;
    // StatusCode stays 0 when no status line arrived; that value is what separates hfRead from
    // hfNoAnswer below.
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
    curl_easy_getinfo(Curl, CURLINFO_REQUEST_SIZE, &RequestBytes);
    curl_easy_getinfo(Curl, CURLINFO_APPCONNECT_TIME_T, &Connected);
    Response.StatusCode = static_cast<int32_t>(Status);
    if (ASteps) {
        const std::pair<CURLINFO, double *> Steps[] = {
            {CURLINFO_CONNECT_TIME_T, &ASteps->ConnectedMs},
            {CURLINFO_APPCONNECT_TIME_T, &ASteps->SecuredMs},
            {CURLINFO_TOTAL_TIME_T, &ASteps->DoneMs}};
        for (const auto &[Info, Ms] : Steps) {
            curl_off_t Microseconds = 0;
            // libcurl gives microseconds, so 1234567 becomes 1234.567 ms; a failed query leaves
            // the step at the 0 set by PerformTimedHttpsRequest.
            if (curl_easy_getinfo(Curl, Info, &Microseconds) == CURLE_OK)
                *Ms = static_cast<double>(Microseconds) / 1000.0;
        }
    }
    // Once the TLS session is up the request may be on its way, even when libcurl counted
    // none of it as written.
    Response.RequestSent = Result == CURLE_OK || RequestBytes > 0 || Connected > 0;
    if (Result == CURLE_OK) {
        Response.Answered = true;
        return Response;
    }
    // The body is cleared on any failure, so a partial answer never reaches the caller.
    Response.Body.clear();
    Response.Detail = ErrorText[0] ? std::string(ErrorText) : curl_easy_strerror(Result);
    // The order matters: a setup code counts as hfSetup only if nothing may have been sent;
    // otherwise nothing sent means hfConnect, a status line means hfRead, and a request without a
    // status line means hfNoAnswer.
    if (IsSetupFailure(Result) && !Response.RequestSent)
        Response.Failure = THttpsFailure::hfSetup;
    else if (!Response.RequestSent)
        Response.Failure = THttpsFailure::hfConnect;
    else if (Status > 0)
        Response.Failure = THttpsFailure::hfRead;
    else
        Response.Failure = THttpsFailure::hfNoAnswer;
    long SystemError = 0;
    curl_easy_getinfo(Curl, CURLINFO_OS_ERRNO, &SystemError);
    Response.Cause =
        FailureCause(Result, SystemError, Response.Detail, ARequest.Host, Transfer.Stalled);
    // The detail is replaced only after FailureCause has read libcurl's own text.
    if (Transfer.Stalled)
        Response.Detail = "No byte moved for " + std::to_string(ARequest.StallTimeoutMs) + " ms.";
    return Response;
}

} // namespace

THttpsResponse PerformHttpsRequest(const THttpsRequest &ARequest, const THttpsTestRoute *ATestRoute)
{
    return Perform(ARequest, ATestRoute, nullptr);
}

THttpsResponse PerformTimedHttpsRequest(const THttpsRequest &ARequest,
                                        const THttpsTestRoute *ATestRoute, THttpsSteps &ASteps)
{
    // Reset first, so a request refused or stopped before the transfer reports every step as 0.
    ASteps = THttpsSteps();
    return Perform(ARequest, ATestRoute, &ASteps);
}
