// The eight management reports, each appending its lines to the caller's list from the store
// (DbManager). Date-bounded reports take whole local days From to To; stored UTC times are
// printed in local time. A failing query raises; lines already appended stay.
#pragma once

#include "uReportText.h"

void BuildCurrentStockReport(TReportLines &ALines);
void BuildStockInReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                        TReportLines &ALines);
void BuildWasteReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                      TReportLines &ALines);
void BuildTransferStockReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                              TReportLines &ALines);
void BuildSalesReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                      TReportLines &ALines);
void BuildPeriodSummaryReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                              TReportLines &ALines);
// What to order for the coming month: last month's sales against stock and minimum.
void BuildStockRequirementReport(TReportLines &ALines);
// Every stored shift of the till's group, clerk by clerk.
void BuildAttendanceReport(TReportLines &ALines);
