// A report as a PDF file written by hand: PDF 1.4, uncompressed, A4 portrait pages of 64
// lines in Courier 9 point, each line cut to 104 bytes. The file holds only ASCII; Latin-1
// letters and the euro sign are written as the font's WinAnsi codes, so money keeps its sign.
#pragma once

#include "uClock.h"

#include <functional>
#include <string>
#include <vector>

// Writes the title, a "Generated:" line (the time on AClock), a blank line and ALines, replacing
// any file of that name whole. Raises the reason as a sentence when the file cannot be created or
// written; an older file of that name is then as it was.
void SaveReportPdf(const IClock &AClock, const std::string &AFileName, const std::string &ATitle,
                   const std::vector<std::string> &ALines);
// The same with the lines taken a part at a time from ANextLines, which appends the next ones
// and returns false after the last; the lines are not held.
void SaveReportPdfInParts(const IClock &AClock, const std::string &AFileName,
                          const std::string &ATitle,
                          const std::function<bool(std::vector<std::string> &)> &ANextLines);
// One line for a PDF literal string: "(", ")" and "\" escaped, Latin-1 letters and "€" as
// octal WinAnsi codes, any other byte outside printable ASCII as one "?".
std::string PdfSafeText(const std::string &S);
