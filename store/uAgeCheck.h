// The rules an age check must meet, free of the store and of the screens.
#pragma once

#include "uClock.h"

#include <cstdint>
#include <string>

inline constexpr char AGE_CHECK_APPROVED[] = "APPROVED";
inline constexpr char AGE_CHECK_REFUSED[] = "REFUSED";
inline constexpr char AGE_CHECK_ID_PASSPORT[] = "PASSPORT";
inline constexpr char AGE_CHECK_ID_DRIVING_LICENCE[] = "DRIVING_LICENCE";
inline constexpr int AGE_CHECK_ID_NUMBER_MAX_CHARS = 80;

struct TAgeCheckDetails {
    // Only the date counts.
    TDateTimeParts DateOfBirth;
    bool IdSeen = false;
    // AGE_CHECK_ID_PASSPORT, AGE_CHECK_ID_DRIVING_LICENCE or empty.
    std::string IdType;
    std::string IdNumber;
    // AGE_CHECK_APPROVED or AGE_CHECK_REFUSED.
    std::string Outcome;
};

// Full years of age on the day; a 29 February birthday counts from 1 March in other years.
int32_t AgeOnDate(const TDateTimeParts &ADateOfBirth, const TDateTimeParts &AOnDate);
// "DDMMYYYY" or "DD/MM/YYYY", digits only in the fields, a real date from 1900 on. ADate is
// all zeros when the text does not read.
bool TryAgeCheckDate(const std::string &AText, TDateTimeParts &ADate);
// The first rule broken, as the clerk's sentence; AError is empty when the record passes.
bool ValidateAgeCheck(const TAgeCheckDetails &ADetails, const TDateTimeParts &AOnDate,
                      std::string &AError);
// UTF-8 characters, not bytes.
size_t Utf8CharacterCount(const std::string &AText);
