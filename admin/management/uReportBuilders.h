// The eight management reports, each appending its lines to the caller's list from the store
// it is given. Date-bounded reports take whole local days From to To; stored UTC times are
// printed in local time. A failing query raises; lines already appended stay.
#pragma once

#include "uReportText.h"

class TDbManager;

void BuildCurrentStockReport(TDbManager &AStore, TReportLines &ALines);
void BuildStockInReport(TDbManager &AStore, const TDateTimeParts &AFromDate,
                        const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildWasteReport(TDbManager &AStore, const TDateTimeParts &AFromDate,
                      const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildTransferStockReport(TDbManager &AStore, const TDateTimeParts &AFromDate,
                              const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildSalesReport(TDbManager &AStore, const TDateTimeParts &AFromDate,
                      const TDateTimeParts &AToDate, TReportLines &ALines);
void BuildPeriodSummaryReport(TDbManager &AStore, const TDateTimeParts &AFromDate,
                              const TDateTimeParts &AToDate, TReportLines &ALines);
// What to order for the coming month: last month's sales against stock and minimum.
void BuildStockRequirementReport(TDbManager &AStore, TReportLines &ALines);
// Every stored shift of the till's group, clerk by clerk.
void BuildAttendanceReport(TDbManager &AStore, TReportLines &ALines);
