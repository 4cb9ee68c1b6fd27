// Receiving an exchange request as the LAN server does, in reads of 8192 bytes with the HTTP
// parser run after each, then opening its envelope: the largest request against one of 4 KiB,
// per byte, in alternating rounds. The summary prints the median cost per byte of each and
// their ratio; receiving must not grow faster than the request.
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uLanSyncProtocol.h"
#include "uProcessMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double RATIO_GOAL = 1.2;
const int ROUNDS = BenchRounds(7);

struct TWireBench {
    std::string Name;
    std::string Received; // the HTTP request as it arrives
};

const TLanSyncNodeIdentity &Sender()
{
    static const TLanSyncNodeIdentity Identity = {
        "site-0001", 7, "till-a-0001", "inst-a-0001", "boot-a-0001", "gen-a-0001"};
    return Identity;
}

const TLanSyncNodeIdentity &Receiver()
{
    static const TLanSyncNodeIdentity Identity = {
        "site-0001", 7, "till-b-0001", "inst-b-0001", "boot-b-0001", "gen-b-0001"};
    return Identity;
}

const TLanSyncKeyRing &Ring()
{
    static const TLanSyncKeyRing Keys = [] {
        TLanSyncBytes Bytes;
        for (uint8_t Byte = 0; Byte < 32; ++Byte)
            Bytes.push_back(Byte);
        TLanSyncKeyRing Result(1);
        Result[0].KeyId = "key-2024-a";
        Result[0].KeyBytes = TLanSyncSecret(std::move(Bytes));
        return Result;
    }();
    return Keys;
}

bool Seal(size_t APlainBytes, std::string &AEnvelope)
{
    std::string Error;
    return LanSyncSealEnvelope(std::string(APlainBytes, 'e'), "POST", Sender(), Receiver(), 1,
                               Ring()[0], AEnvelope, Error);
}

// The request whose envelope is APlainBytes long before sealing, or the longest one that fits.
std::string HttpRequestOf(size_t APlainBytes)
{
    std::string Envelope;
    if (!Seal(APlainBytes, Envelope)) {
        size_t Low = 1;
        size_t High = APlainBytes;
        while (Low + 1 < High) {
            const size_t Middle = (Low + High) / 2;
            (Seal(Middle, Envelope) ? Low : High) = Middle;
        }
        Seal(Low, Envelope);
    }
    return LanSyncBuildHttpRequest("10.0.0.2:47778", Envelope);
}

void Receive(benchmark::State &AState, const TWireBench *ABench)
{
    const std::string &Wire = ABench->Received;
    for (auto _ : AState) {
        std::string Buffer;
        TLanSyncHttpRequest Request;
        int32_t Consumed = 0;
        int32_t Status = 0;
        std::string Error;
        TLanHttpParseResult Result = lhprIncomplete;
        for (size_t Start = 0; Start < Wire.size() && Result == lhprIncomplete;
             Start += LAN_SYNC_HTTP_READ_BYTES) {
            Buffer.append(Wire, Start, LAN_SYNC_HTTP_READ_BYTES);
            Result = LanSyncParseHttpRequest(Buffer, Request, Consumed, Status, Error);
        }
        TLanSyncEnvelope Envelope;
        std::string Plain;
        if (Result != lhprComplete ||
            LanSyncOpenEnvelope(Request.Body, "POST", Receiver(), Ring(), 1000, Envelope, Plain,
                                Error) != lsorAccepted) {
            AState.SkipWithError("The request was not received whole.");
            return;
        }
        benchmark::DoNotOptimize(Plain.data());
    }
    AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) *
                             static_cast<int64_t>(Wire.size()));
}

// Nanoseconds per byte received and opened.
double CostPerByte(const benchmark::BenchmarkReporter::Run &ARun)
{
    const auto Bytes = ARun.counters.find("bytes_per_second");
    return Bytes == ARun.counters.end() || Bytes->second.value <= 0 ? 0.0
                                                                    : 1e9 / Bytes->second.value;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // As the till program sets its allocator up.
    KeepLargeBuffersInHeap();

    // 4 KiB of request on the wire, and the largest envelope one message may carry.
    TWireBench Small{"4_KiB", HttpRequestOf(2600)};
    TWireBench Large{"largest", HttpRequestOf(LAN_SYNC_MAX_CIPHERTEXT_BYTES)};
    std::printf("requests of %zu and %zu bytes\n", Small.Received.size(), Large.Received.size());

    // Alternating rounds, so a slow spell of the machine weighs on both alike.
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TWireBench *Bench : {&Small, &Large})
            benchmark::RegisterBenchmark(("LanReceive/" + Bench->Name).c_str(), Receive, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);

    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"cost per byte", "ns", "requests", "4_KiB", "4 KiB", "largest",
                             "largest", RATIO_GOAL, 2, 1, CostPerByte});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
