// What the sale tests expect of an outcome's message bar.
#pragma once

#include "uSaleSession.h"

#include <gtest/gtest.h>

#include <string>

inline void ExpectBar(const TSaleOutcome &AOutcome, const std::string &ATitle,
                      const std::string &AValue)
{
    EXPECT_TRUE(AOutcome.HasBar);
    EXPECT_EQ(AOutcome.BarTitle, ATitle);
    EXPECT_EQ(AOutcome.BarValue, AValue);
}
