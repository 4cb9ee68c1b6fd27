// zelko-backoffice: the back-office service and its account and till commands.
#include "uBackOfficeCommands.h"

#include <iostream>

int main(int AArgCount, char **AArgs)
{
    return RunBackOfficeCommand(AArgCount, AArgs, std::cout, std::cerr);
}
