// The eight management reports, each appending its lines to the caller's list from the store
// the builders are built with. Date-bounded reports take whole local days From to To; stored UTC
// times are printed in local time. A failing query raises; lines already appended stay.
#pragma once

#include "uReportText.h"

#include <cstdint>
#include <memory>

class TStore;

// The eight management reports over the store the builder is built with, which outlives it.
class TReportBuilders {
public:
    explicit TReportBuilders(TStore &AStore) : FStore(AStore) {}

    void BuildCurrentStockReport(TReportLines &ALines) const;
    void BuildStockInReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                            TReportLines &ALines) const;
    void BuildWasteReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                          TReportLines &ALines) const;
    void BuildTransferStockReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                                  TReportLines &ALines) const;
    void BuildSalesReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                          TReportLines &ALines) const;
    void BuildPeriodSummaryReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                                  TReportLines &ALines) const;
    // What to order for the coming month: last month's sales against stock and minimum.
    void BuildStockRequirementReport(TReportLines &ALines) const;
    // Every stored shift of the till's group, clerk by clerk.
    void BuildAttendanceReport(TReportLines &ALines) const;

private:
    TStore &FStore;
};
// The Sales report a page of sales at a time, for a preview that shows its start at once and
// builds the rest as it goes: the lines are those of BuildSalesReport, in its order. Each page
// is a read of its own; the totals are those of the sales listed.
class TSalesReportPages {
public:
    TSalesReportPages(TStore &AStore, const TDateTimeParts &AFromDate,
                      const TDateTimeParts &AToDate);
    ~TSalesReportPages();
    TSalesReportPages(const TSalesReportPages &) = delete;
    TSalesReportPages &operator=(const TSalesReportPages &) = delete;

    // Appends the next lines: up to AMaxSales more sales (all that are left when 0), and the
    // totals and the items and modifiers sold once the sales are all listed. False once the
    // report is complete. A failing query raises.
    bool AppendNext(TReportLines &ALines, int64_t AMaxSales);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// The sales a preview shows at first and adds at each step after.
inline constexpr int64_t SALES_PREVIEW_PAGE_SALES = 500;
// The sales read at a time for an output that takes the lines as they come (PDF, printer).
inline constexpr int64_t SALES_STREAM_PAGE_SALES = 4096;
