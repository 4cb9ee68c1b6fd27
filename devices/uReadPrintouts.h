// What the two Z reads print: the period's takings, and for the reconciled read the drawer's
// count, the float and the cash removed.
#pragma once

#include "uEscPosPrinter.h"
#include "uTillSessionRecords.h"

TStringList StandardZPrintout(const TPosReadSummary &ASummary);
TStringList ReconciliationZPrintout(const TPosReconciliationSummary &ASummary);
