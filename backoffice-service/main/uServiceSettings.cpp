/*
 * Reads the service's settings file as systemd reads an EnvironmentFile and rebuilds the serve
 * command line the unit's ExecStart would give, so the other commands can find the serving
 * process's store. ReadServiceSettings reads the whole file and feeds it to TSettingsParser one
 * character at a time. The parser holds one assignment in progress and stores it at each line end
 * and at the end of the text. ServeWordsUnderUnit then adds the unit's defaults for names the file
 * leaves out and splits the options variable into words.
 */
#include "uServiceSettings.h"

#include "uFileFaults.h"
#include "uPosError.h"
#include "uSystem.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

bool IsBlank(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

bool IsLineEnd(char AChar)
{
    return AChar == '\n' || AChar == '\r';
}

// A name systemd takes for a variable: letters, digits and "_", not beginning with a digit.
bool IsVariableName(const std::string &AName)
{
    if (AName.empty() || (AName.front() >= '0' && AName.front() <= '9'))
        return false;
    for (const char Char : AName)
        if (!(Char == '_' || (Char >= '0' && Char <= '9') || (Char >= 'a' && Char <= 'z') ||
              (Char >= 'A' && Char <= 'Z')))
            return false;
    return true;
}

// Whether AText is UTF-8 as systemd checks it: no stray or missing continuation byte, no
// character written longer than it needs, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string &AText)
{
    for (size_t Index = 0; Index < AText.size();) {
        const unsigned char Lead = static_cast<unsigned char>(AText[Index]);
        // The lead byte gives the length. C0 and C1 could only write ASCII, and F5 and above only
        // codes past U+10FFFF. A continuation byte 80 to BF used as a lead gives 0 and fails.
        const size_t Length = Lead < 0x80                    ? 1
                              : Lead >= 0xC2 && Lead <= 0xDF ? 2
                              : Lead >= 0xE0 && Lead <= 0xEF ? 3
                              : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                             : 0;
        if (Length == 0 || Index + Length > AText.size())
            return false;
        // The lead keeps 7 - Length bits, and each continuation byte adds 6: E2 82 AC gives 0x2,
        // then 0x82, then 0x20AC.
        uint32_t Code = Length == 1 ? Lead : Lead & (0xFF >> (Length + 1));
        for (size_t Next = 1; Next < Length; ++Next) {
            const unsigned char Byte = static_cast<unsigned char>(AText[Index + Next]);
            if ((Byte & 0xC0) != 0x80)
                return false;
            Code = (Code << 6) | (Byte & 0x3F);
        }
        // Least[Length] is the smallest code needing that many bytes, so an overlong E0 80 80 for
        // U+0000 is refused.
        const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Code < Least[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        Index += Length;
    }
    return true;
}

// systemd's reading of an environment file, one character at a time.
class TSettingsParser {
public:
    explicit TSettingsParser(std::map<std::string, std::string> &ASettings) : FSettings(ASettings)
    {
    }

    // False when systemd would refuse the file: an assignment, under any name, that is not
    // UTF-8.
    bool Parse(const std::string &AText)
    {
        for (const char Char : AText)
            Take(Char);
        // At the end of the text, an assignment still being read is stored as if a line end
        // followed; a name with no "=" or a comment is dropped.
        if (FState != tsPreKey && FState != tsKey && FState != tsComment &&
            FState != tsCommentEscape)
            Store();
        return FUtf8;
    }

private:
    enum TState {
        tsPreKey,
        tsKey,
        tsPreValue,
        tsValue,
        tsValueEscape,
        tsSingleQuoted,
        tsDoubleQuoted,
        tsDoubleQuotedEscape,
        tsComment,
        tsCommentEscape,
    };

    void Take(char AChar)
    {
        switch (FState) {
        case tsPreKey:
            if (AChar == '#' || AChar == ';')
                FState = tsComment;
            else if (!IsBlank(AChar)) {
                FState = tsKey;
                FName.assign(1, AChar);
            }
            break;
        case tsKey:
            // A line without "=" is left out.
            if (IsLineEnd(AChar))
                FState = tsPreKey;
            else if (AChar == '=') {
                FState = tsPreValue;
                FValue.clear();
                FBlanksFrom = std::string::npos;
            } else
                FName += AChar;
            break;
        case tsPreValue:
            if (IsLineEnd(AChar))
                Store();
            else if (AChar == '\'')
                FState = tsSingleQuoted;
            else if (AChar == '"')
                FState = tsDoubleQuoted;
            else if (AChar == '\\')
                FState = tsValueEscape;
            else if (!IsBlank(AChar)) {
                FState = tsValue;
                FValue += AChar;
            }
            break;
        case tsValue:
            if (IsLineEnd(AChar))
                Store();
            else if (AChar == '\\') {
                FState = tsValueEscape;
                // An escape resets FBlanksFrom, so the blanks before it are kept, and so is an
                // escaped blank at the end of a value.
                FBlanksFrom = std::string::npos;
            } else {
                // FBlanksFrom marks where the present run of blanks began. For "a b  " it is set
                // to 1, cleared at b, then set to 3, so Store cuts the value to "a b".
                if (!IsBlank(AChar))
                    FBlanksFrom = std::string::npos;
                else if (FBlanksFrom == std::string::npos)
                    FBlanksFrom = FValue.size();
                FValue += AChar;
            }
            break;
        case tsValueEscape:
            // An escaped line end joins the next line.
            FState = tsValue;
            if (!IsLineEnd(AChar))
                FValue += AChar;
            break;
        case tsSingleQuoted:
            // A closing quote returns to tsPreValue, where blanks are skipped, so pieces join:
            // X='a' "b" c gives "abc".
            if (AChar == '\'')
                FState = tsPreValue;
            else
                FValue += AChar;
            break;
        case tsDoubleQuoted:
            if (AChar == '"')
                FState = tsPreValue;
            else if (AChar == '\\')
                FState = tsDoubleQuotedEscape;
            else
                FValue += AChar;
            break;
        case tsDoubleQuotedEscape:
            FState = tsDoubleQuoted;
            // After a backslash in double quotes, ", \, ` and $ are taken alone and a newline
            // joins the next line. Any other character keeps the backslash too, so "a\nb" stays
            // four characters.
            if (std::string_view("\"\\`$").find(AChar) != std::string_view::npos)
                FValue += AChar;
            else if (AChar != '\n') {
                FValue += '\\';
                FValue += AChar;
            }
            break;
        case tsComment:
            if (AChar == '\\')
                FState = tsCommentEscape;
            else if (IsLineEnd(AChar))
                FState = tsPreKey;
            break;
        case tsCommentEscape:
            FState = tsComment;
            break;
        }
    }

    // The assignment read; blanks after an unquoted value are not part of it.
    void Store()
    {
        // Only an unquoted value ending in tsValue is cut; the name loses the blanks before "="
        // here.
        if (FState == tsValue && FBlanksFrom != std::string::npos)
            FValue.resize(FBlanksFrom);
        while (!FName.empty() && IsBlank(FName.back()))
            FName.pop_back();
        // One assignment that fails the UTF-8 check, under any name, makes Parse refuse the whole
        // file.
        FUtf8 = FUtf8 && IsUtf8(FName) && IsUtf8(FValue);
        // A name systemd would not take is dropped without refusing the file; a repeated name
        // keeps its last value.
        if (IsVariableName(FName))
            FSettings[FName] = FValue;
        FState = tsPreKey;
    }

    std::map<std::string, std::string> &FSettings;
    TState FState = tsPreKey;
    std::string FName;
    std::string FValue;
    size_t FBlanksFrom = std::string::npos;
    bool FUtf8 = true;
};

std::string SettingsFileNamed(const std::string &AFile)
{
    return "The service's settings file " + AFile;
}

} // namespace

std::string ServiceSettingsFile()
{
    const std::string Given = EnvironmentVariable("ZELKO_BACKOFFICE_CONF");
    return Given.empty() ? "/etc/zelko-backoffice/zelko-backoffice.conf" : Given;
}

bool ReadServiceSettings(const std::string &AFile, std::map<std::string, std::string> &ASettings)
{
    std::string Text;
    // No file, or a path through something that is not a directory, counts as no file; any other
    // read error is thrown with the file named.
    if (const int Error = ReadWholeFile(AFile, Text); Error != 0) {
        if (Error == ENOENT || Error == ENOTDIR)
            return false;
        throw EPosError(FileReadFailure(SettingsFileNamed(AFile), Error));
    }
    std::map<std::string, std::string> Settings;
    // The parse fills a local map, so ASettings stays as it was when the file is passed over.
    if (!TSettingsParser(Settings).Parse(Text))
        return false;
    ASettings = std::move(Settings);
    return true;
}

std::vector<std::string> ServeWordsUnderUnit(std::map<std::string, std::string> ASettings)
{
    // The unit's own Environment= lines, which the file's assignments replace.
    ASettings.insert({{"ZELKO_BACKOFFICE_CERT", "/etc/zelko-backoffice/server.pem"},
                      {"ZELKO_BACKOFFICE_KEY", "/etc/zelko-backoffice/server.key"},
                      {"ZELKO_BACKOFFICE_OPTIONS", "--listen 0.0.0.0:443"}});
    // ExecStart: serve --cert ${ZELKO_BACKOFFICE_CERT} --key ${ZELKO_BACKOFFICE_KEY}
    // $ZELKO_BACKOFFICE_OPTIONS. A braced variable is one word; an unbraced one is split as
    // systemd splits it: at blanks outside quotes, each quote removed, a backslash taking the
    // next character as it is (in quotes too), an unclosed quote or a last backslash let be.
    std::vector<std::string> Words = {"serve", "--cert", ASettings["ZELKO_BACKOFFICE_CERT"],
                                      "--key", ASettings["ZELKO_BACKOFFICE_KEY"]};
    const std::string &Options = ASettings["ZELKO_BACKOFFICE_OPTIONS"];
    for (size_t Index = 0; Index < Options.size();) {
        if (IsBlank(Options[Index])) {
            ++Index;
            continue;
        }
        std::string Word;
        char Quote = 0;
        for (; Index < Options.size() && (Quote != 0 || !IsBlank(Options[Index])); ++Index) {
            const char Char = Options[Index];
            if (Char == '\\') {
                if (Index + 1 < Options.size())
                    Word += Options[++Index];
            } else if (Quote != 0 && Char == Quote)
                Quote = 0;
            else if (Quote == 0 && (Char == '\'' || Char == '"'))
                Quote = Char;
            else
                Word += Char;
        }
        Words.push_back(Word);
    }
    return Words;
}
