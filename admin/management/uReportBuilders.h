// The eight management reports, each appending its lines to the caller's list from the store
// it is given. Date-bounded reports take whole local days From to To; stored UTC times are
// printed in local time. A failing query raises; lines already appended stay.
#pragma once

#include "uReportText.h"

class TStore;

void BuildCurrentStockReport(TStore &AStore, TReportLines &ALines);
void BuildStockInReport(TStore &AStore, const TDateTimeParts &AFromDate,
                        const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildWasteReport(TStore &AStore, const TDateTimeParts &AFromDate,
                      const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildTransferStockReport(TStore &AStore, const TDateTimeParts &AFromDate,
                              const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildSalesReport(TStore &AStore, const TDateTimeParts &AFromDate,
                      const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildPeriodSummaryReport(TStore &AStore, const TDateTimeParts &AFromDate,
                              const TDateTimeParts &AToDate, TReportLines &ALines);
// What to order for the coming month: last month's sales against stock and minimum.
void BuildStockRequirementReport(TStore &AStore, TReportLines &ALines);
// Every stored shift of the till's group, clerk by clerk.
void BuildAttendanceReport(TStore &AStore, TReportLines &ALines);
