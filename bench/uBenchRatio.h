// The summary of a benchmark that sets two cases against each other: the runs of each case
// ("Group/<case>/...") are gathered, and at the end the medians and their ratio are printed
// against the goal.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Colours only on a terminal, so a saved run's table stays plain text.
inline benchmark::ConsoleReporter::OutputOptions BenchConsoleOptions()
{
    return isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                  : benchmark::ConsoleReporter::OO_Tabular;
}

// "Group/<case>/real_time" gives the group and the case; a name without a slash is all group.
inline std::pair<std::string, std::string> SplitRunName(const std::string &AName)
{
    const size_t GroupEnd = AName.find('/');
    if (GroupEnd == std::string::npos)
        return {AName, ""};
    const size_t CaseEnd = AName.find('/', GroupEnd + 1);
    return {AName.substr(0, GroupEnd),
            AName.substr(GroupEnd + 1, CaseEnd == std::string::npos ? std::string::npos
                                                                    : CaseEnd - GroupEnd - 1)};
}

// The runs a summary counts: measured ones that did not fail.
inline bool IsMeasuredRun(const benchmark::BenchmarkReporter::Run &ARun)
{
    return !ARun.error_occurred && ARun.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration;
}

// The figure most summaries compare: a run's wall-clock time.
inline double RealTimeOf(const benchmark::BenchmarkReporter::Run &ARun)
{
    return ARun.GetAdjustedRealTime();
}

struct TRatioSummary {
    std::string Measure; // "check", "cost per byte"
    std::string Unit;
    std::string Cases; // "layouts": for the line that says one is missing
    std::string Base;  // the case the other is divided by
    std::string BaseCaption;
    std::string Other;
    std::string OtherCaption;
    double Goal = 1.0;
    int RatioDigits = 1;
    int GoalDigits = 1;
    // The figure of one run that is compared.
    double (*ValueOf)(const benchmark::BenchmarkReporter::Run &) = nullptr;
};

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter(OutputOptions AOptions, TRatioSummary ASummary)
        : benchmark::ConsoleReporter(AOptions), FSummary(std::move(ASummary))
    {
    }
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports)
            if (IsMeasuredRun(Report))
                FValues[SplitRunName(Report.benchmark_name()).second].push_back(
                    FSummary.ValueOf(Report));
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const auto Base = FValues.find(FSummary.Base);
        const auto Other = FValues.find(FSummary.Other);
        if (Base == FValues.end() || Other == FValues.end()) {
            std::printf("\nNo result for one of the %s.\n", FSummary.Cases.c_str());
            return;
        }
        const double Ratio = Median(Other->second) / Median(Base->second);
        std::printf("\nmedian %s: %s %.3f %s, %s %.3f %s\n", FSummary.Measure.c_str(),
                    FSummary.BaseCaption.c_str(), Median(Base->second), FSummary.Unit.c_str(),
                    FSummary.OtherCaption.c_str(), Median(Other->second), FSummary.Unit.c_str());
        std::printf("ratio %s / %s: %.*f\n", FSummary.OtherCaption.c_str(),
                    FSummary.BaseCaption.c_str(), FSummary.RatioDigits, Ratio);
        std::printf("goal: ratio at most %.*f: %s\n", FSummary.GoalDigits, FSummary.Goal,
                    Ratio <= FSummary.Goal ? "met" : "NOT met");
    }

private:
    static double Median(std::vector<double> AValues)
    {
        std::sort(AValues.begin(), AValues.end());
        const size_t Middle = AValues.size() / 2;
        return AValues.size() % 2 ? AValues[Middle] : (AValues[Middle - 1] + AValues[Middle]) / 2;
    }

    TRatioSummary FSummary;
    std::map<std::string, std::vector<double>> FValues;
};

// The summary of a benchmark that runs several cases ("<case>/<store>/...") on a small store
// and on the one-year store: one line per case with the time of the fastest repetition (and
// its processor time, which leaves out waiting for the disk), their ratio against the goal
// and the commits per operation each store made (from the runs' "commits" counter).
struct TStoreCasesSummary {
    std::string BaseStore;      // "day", "empty": the store the year is divided by
    std::string BaseCaption;    // "one day": its column's heading
    std::string CommitsCaption; // "commits/op (d/y)"
    int CaseWidth = 16;
    double Goal = 1.2;
};

class TStoreCasesReporter : public benchmark::ConsoleReporter {
public:
    TStoreCasesReporter(OutputOptions AOptions, TStoreCasesSummary ASummary)
        : benchmark::ConsoleReporter(AOptions), FSummary(std::move(ASummary))
    {
    }
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (!IsMeasuredRun(Report))
                continue;
            const auto [Case, StoreName] = SplitRunName(Report.benchmark_name());
            TResult &Result = FResults[Case][StoreName];
            Result.Times.push_back(Report.GetAdjustedRealTime());
            Result.CpuTimes.push_back(Report.GetAdjustedCPUTime());
            const auto Commits = Report.counters.find("commits");
            if (Commits != Report.counters.end())
                Result.Commits += Commits->second.value;
            ++Result.Runs;
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const int Width = FSummary.CaseWidth;
        std::printf("\n%-*s %12s %14s %7s %10s %18s\n", Width, "case",
                    (FSummary.BaseCaption + " (us)").c_str(), "one year (us)", "ratio", "cpu ratio",
                    FSummary.CommitsCaption.c_str());
        bool AllMet = true;
        for (const auto &[Case, Stores] : FResults) {
            const auto Base = Stores.find(FSummary.BaseStore);
            const auto Year = Stores.find("year");
            if (Base == Stores.end() || Year == Stores.end())
                continue;
            const double BaseTime = Fastest(Base->second.Times);
            const double YearTime = Fastest(Year->second.Times);
            const double Ratio = YearTime / BaseTime;
            const double CpuRatio = Fastest(Year->second.CpuTimes) / Fastest(Base->second.CpuTimes);
            AllMet = AllMet && Ratio <= FSummary.Goal;
            std::printf("%-*s %12.1f %14.1f %7.2f %10.2f %8.1f / %-8.1f%s\n", Width, Case.c_str(),
                        BaseTime, YearTime, Ratio, CpuRatio,
                        Base->second.Commits / Base->second.Runs,
                        Year->second.Commits / Year->second.Runs,
                        Ratio <= FSummary.Goal ? "" : "  over the goal");
        }
        std::printf("goal: ratio at most %.1f for every case: %s\n", FSummary.Goal,
                    AllMet ? "met" : "NOT met");
    }

private:
    struct TResult {
        std::vector<double> Times;
        std::vector<double> CpuTimes;
        double Commits = 0.0;
        int Runs = 0;
    };
    // The fastest repetition: the cost of the operation itself, without the disk flushes and
    // other programs that slow some repetitions down.
    static double Fastest(const std::vector<double> &ATimes)
    {
        return *std::min_element(ATimes.begin(), ATimes.end());
    }

    TStoreCasesSummary FSummary;
    // Case, then store.
    std::map<std::string, std::map<std::string, TResult>> FResults;
};
