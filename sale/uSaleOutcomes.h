// The outcomes most operations of the sale session end in: a refusal or a message on the bar.
#pragma once

#include "uSaleSession.h"

#include <string>

// The bar's title while a card-reader payment is taken but its bill not yet settled here.
inline constexpr char CARD_READER_PAID_OPEN[] = "SUMUP PAID - BILL OPEN";

// Done is false; the bar says why.
inline TSaleOutcome RefusedOutcome(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

inline TSaleOutcome BarOutcome(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}
