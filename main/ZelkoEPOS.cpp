/*
 * Program entry: hands the arguments to the full start-and-stop sequence.
 */
#include "uProgram.h"

int main(int AArgc, char **AArgv)
{
    return RunZelkoEPOS(AArgc, AArgv);
}
