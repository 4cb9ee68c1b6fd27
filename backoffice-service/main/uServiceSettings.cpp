#include "uServiceSettings.h"

#include "uFileFaults.h"
#include "uPosError.h"
#include "uSystem.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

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

// systemd's reading of an environment file, one character at a time.
class TSettingsParser {
public:
    explicit TSettingsParser(std::map<std::string, std::string> &ASettings) : FSettings(ASettings)
    {
    }

    void Parse(const std::string &AText)
    {
        for (const char Char : AText)
            Take(Char);
        if (FState != tsPreKey && FState != tsKey && FState != tsComment &&
            FState != tsCommentEscape)
            Store();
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
                FBlanksFrom = std::string::npos;
            } else {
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
        if (FState == tsValue && FBlanksFrom != std::string::npos)
            FValue.resize(FBlanksFrom);
        while (!FName.empty() && IsBlank(FName.back()))
            FName.pop_back();
        if (IsVariableName(FName))
            FSettings[FName] = FValue;
        FState = tsPreKey;
    }

    std::map<std::string, std::string> &FSettings;
    TState FState = tsPreKey;
    std::string FName;
    std::string FValue;
    size_t FBlanksFrom = std::string::npos;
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
    if (const int Error = ReadWholeFile(AFile, Text); Error != 0) {
        if (Error == ENOENT || Error == ENOTDIR)
            return false;
        throw EPosError(FileReadFailure(SettingsFileNamed(AFile), Error));
    }
    TSettingsParser(ASettings).Parse(Text);
    return true;
}

std::string StoreInServiceOptions(const std::string &AFile, const std::string &AOptions)
{
    std::vector<std::string> Words;
    for (size_t Start = 0; Start < AOptions.size();) {
        const size_t End = std::min(AOptions.find_first_of(" \t\n\r", Start), AOptions.size());
        if (End > Start)
            Words.push_back(AOptions.substr(Start, End - Start));
        Start = End + 1;
    }
    // Each option takes the word after it, as serve reads its command line.
    std::string Store;
    bool Given = false;
    for (size_t Index = 0; Index < Words.size(); ++Index) {
        if (Words[Index].rfind("--", 0) != 0 || Words[Index] == "--help")
            continue;
        const bool IsStore = Words[Index] == "--store";
        if (IsStore && Index + 1 >= Words.size())
            throw EPosError(SettingsFileNamed(AFile) +
                            " gives --store without a value in ZELKO_BACKOFFICE_OPTIONS.");
        if (IsStore && Given)
            throw EPosError(SettingsFileNamed(AFile) +
                            " gives --store twice in ZELKO_BACKOFFICE_OPTIONS.");
        Given = Given || IsStore;
        if (IsStore)
            Store = Words[Index + 1];
        ++Index;
    }
    return Store;
}
