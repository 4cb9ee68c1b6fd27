// The summary of a benchmark that sets two cases against each other: the runs of each case
// ("Group/<case>/...") are gathered, and at the end the medians and their ratio are printed
// against the goal.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
        for (const Run &Report : AReports) {
            if (Report.error_occurred || Report.run_type != Run::RT_Iteration)
                continue;
            const std::string Name = Report.benchmark_name();
            const size_t Slash = Name.find('/');
            const size_t End = Name.find('/', Slash + 1);
            FValues[Name.substr(Slash + 1, End == std::string::npos ? End : End - Slash - 1)]
                .push_back(FSummary.ValueOf(Report));
        }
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
