// What the till day's operations take and give back: the manager menu's actions, the counts
// asked for and the copy receipt. No Qt.
#pragma once

#include "uBillRecords.h"
#include "uCurrency.h"

#include <cstdint>
#include <string>

// The till's latest completed bill, read for its copy receipt.
struct TPreviousReceipt {
    int32_t BillId = 0;
    TPosBillSummary Summary;
    TPosBillLineArray Lines;
    TPosBillTenderArray Tenders;
};

// What the manager menu offers, as the till runs it: the Z read is the standard one or, with
// daily reconciliation, the one that counts the drawer and closes the till.
enum TManagerAction {
    maNone,
    maOpenTill,
    maCashIn,
    maCashOut,
    maCancelTillOpening,
    maRefund,
    maXRead,
    maZRead,
    maReconciledZRead,
    maReports,
    maClockedInUsers,
};

// The prompts of a cash movement's count and reason.
struct TCashMovementPrompts {
    std::string CountTitle;
    std::string CountText;
    std::string ReasonTitle;
    std::string ReasonText;
};

// A cash count's dialog: its title and what it asks for.
struct TCountPrompt {
    std::string Title;
    std::string Text;
};

// The till-day printouts, and the box when one fails: the read or the closing it prints
// stays stored; a copy receipt not printed is not journalled.
enum TTillDayPrint { tpStandardZ, tpReconciledZ, tpCopyReceipt };
