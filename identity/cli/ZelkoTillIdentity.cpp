// zelko-till-identity: shows this computer's back-office identity or stores its account.
//   zelko-till-identity show
//   zelko-till-identity set --email E     (the account code is read from standard input)
// Run as the till's user: the record and the key that seals the code are that user's.
#include "uMoneyText.h"
#include "uTillIdentity.h"

#include <iostream>
#include <string>

#include <openssl/crypto.h>

namespace {

int Usage()
{
    std::cerr << "Usage: zelko-till-identity show\n"
                 "       zelko-till-identity set --email E   (account code on standard input)\n";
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
    const std::string Command = AArgCount > 1 ? AArgs[1] : "";
    const TTillIdentity Till;
    if (Command == "show" && AArgCount == 2)
        return Show(Till);
    if (Command == "set" && AArgCount == 4 && std::string(AArgs[2]) == "--email")
        return Set(Till, AArgs[3]);
    return Usage();
}
