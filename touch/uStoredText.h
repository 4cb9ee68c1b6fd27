// Stored text shown in a field and read back at a save. Qt shows bytes that are not valid
// UTF-8 as U+FFFD, so the field's text as UTF-8 is not what was stored; a field that still
// shows the stored text gives back the stored bytes, so a save rewrites nothing nobody edited.
#pragma once

#include <QString>

#include <string>

// AStored while AShown is how AStored shows; otherwise AShown as UTF-8.
std::string StoredOrShownText(const QString &AShown, const std::string &AStored);
// The same with blanks trimmed from both ends.
std::string StoredOrShownTrimmed(const QString &AShown, const std::string &AStored);
