// zelko-till-identity: shows this computer's back-office identity or stores its account.
//   zelko-till-identity show
//   zelko-till-identity set --email E     (the account code is read from standard input)
// Run as the till's user: the record and the key that seals the code are that user's.
// --help or -h prints the usage (exit 0); a command line it cannot take is named in one line
// before the usage (exit 2).
#include "uMoneyText.h"
#include "uTillIdentity.h"

#include <iostream>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <unistd.h>

namespace {

const char USAGE_SHOW[] = "show";
const char USAGE_SET[] = "set --email E   (account code on standard input)";

// The usage, the line of ACommand first.
std::string UsageText(const std::string &ACommand)
{
    const bool SetFirst = ACommand == "set";
    return std::string("Usage: zelko-till-identity ") + (SetFirst ? USAGE_SET : USAGE_SHOW) +
           "\n       zelko-till-identity " + (SetFirst ? USAGE_SHOW : USAGE_SET) + "\n";
}

// A command line the program cannot take: its one line, then the usage; exit code 2.
int Refuse(const std::string &AMessage, const std::string &ACommand)
{
    std::cerr << AMessage << "\n" << UsageText(ACommand);
    return 2;
}

int Show(const TTillIdentity &ATill)
{
    const std::string Hash = ATill.TillMachineHash();
    if (Hash.empty()) {
        std::cerr << "This computer has no machine id, so it cannot hold a till identity.\n";
        return 1;
    }
    TTillSyncIdentity Identity;
    const bool Complete = ATill.GetTillSyncIdentity(Identity);
    std::cout << "Machine hash: " << Hash << "\n"
              << "Machine name: " << ZelkoEposMachineName() << "\n"
              << "Location: " << ATill.GetTillLocation() << "\n";
    if (Complete)
        std::cout << "E-mail: " << Identity.Email << "\nAccount code: stored\n";
    else
        std::cout << "No back-office account is stored for this computer.\n";
    OPENSSL_cleanse(Identity.AccountCode.data(), Identity.AccountCode.size());
    return 0;
}

int Set(const TTillIdentity &ATill, const std::string &AEmail)
{
    if (TrimText(AEmail).empty()) {
        std::cerr << "The e-mail address is empty.\n";
        return 2;
    }
    // Someone at a terminal would otherwise see nothing happen.
    if (isatty(STDIN_FILENO))
        std::cerr << "Waiting for the account code on standard input (type it, then Enter).\n";
    std::string Code;
    std::getline(std::cin, Code);
    Code = TrimText(Code);
    if (Code.empty()) {
        std::cerr << "No account code was given on standard input.\n";
        return 2;
    }
    // The code `zelko-backoffice account add` printed: 32 hexadecimal digits. Anything else
    // would be refused at every sync with nothing to tell why.
    if (Code.size() != 32 ||
        Code.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        OPENSSL_cleanse(Code.data(), Code.size());
        std::cerr << "The account code is not the 32 hexadecimal digits that "
                     "`zelko-backoffice account add` printed.\n";
        return 2;
    }
    Code = LowerText(Code);
    try {
        ATill.SetTillSyncAccount(TrimText(AEmail), Code);
    } catch (const std::exception &Error) {
        OPENSSL_cleanse(Code.data(), Code.size());
        std::cerr << Error.what() << "\n";
        return 1;
    }
    OPENSSL_cleanse(Code.data(), Code.size());
    std::cout << "The back-office account is stored for this computer.\n";
    return 0;
}

} // namespace

int main(int AArgCount, char **AArgs)
{
    std::vector<std::string> Words;
    std::string Email;
    bool EmailGiven = false;
    std::string Mistake;
    bool Help = false;
    const auto Note = [&Mistake](const std::string &AMessage) {
        if (Mistake.empty())
            Mistake = AMessage;
    };
    for (int Index = 1; Index < AArgCount; ++Index) {
        const std::string Arg = AArgs[Index];
        if (Arg == "--help" || Arg == "-h") {
            Help = true;
        } else if (Arg.rfind("--", 0) != 0) {
            Words.push_back(Arg);
        } else if (Index + 1 >= AArgCount) {
            Note("Option " + Arg + " has no value.");
        } else if (Arg != "--email") {
            Note("Unknown option " + Arg + ".");
            ++Index;
        } else {
            if (EmailGiven)
                Note("Option --email is given twice.");
            Email = AArgs[++Index];
            EmailGiven = true;
        }
    }
    const std::string Command = Words.empty() ? "" : Words.front();
    if (Help) {
        std::cout << UsageText(Command);
        return 0;
    }
    if (Command.empty())
        return Refuse("Missing command.", Command);
    if (Command != "show" && Command != "set")
        return Refuse("Unknown command " + Command + ".", "");
    if (Words.size() > 1) {
        std::string Names;
        for (size_t Index = 1; Index < Words.size(); ++Index)
            Names += (Names.empty() ? "" : ", ") + Words[Index];
        return Refuse((Words.size() == 2 ? "Unknown word " : "Unknown words ") + Names + ".",
                      Command);
    }
    if (Mistake.empty() && Command == "show" && EmailGiven)
        Mistake = "Unknown option --email.";
    if (Mistake.empty() && Command == "set" && !EmailGiven)
        Mistake = "Missing option --email.";
    if (!Mistake.empty())
        return Refuse(Mistake, Command);
    const TTillIdentity Till;
    return Command == "show" ? Show(Till) : Set(Till, Email);
}
