/*
 * Each function compares the shown text with how the stored bytes display, and returns the stored
 * bytes unless the text was edited.
 */
#include "uStoredText.h"

#include "uMoneyText.h"

std::string StoredOrShownText(const QString &AShown, const std::string &AStored)
{
    return AShown == QString::fromStdString(AStored) ? AStored : AShown.toStdString();
}

std::string StoredOrShownTrimmed(const QString &AShown, const std::string &AStored)
{
    // An unedited field trims the stored bytes themselves rather than their displayed form.
    return AShown == QString::fromStdString(AStored) ? TrimText(AStored)
                                                     : AShown.trimmed().toStdString();
}
