// The zelko-backoffice commands:
//   account add --email E
//   till add --email E --machine-hash H --name N; till list --email E
//   booking add --email E --booking JSON
//   serve --cert F --key F [--listen A:P | [IPV6]:P]
//   order add --email E (--machine-hash H | --till NAME) [--file ORDER.json]; order list --email E
//   deploy ...; sales export ...; lan (on | rotate | off) --email E --group N; lan show --email E
// each with [--store sqlite:PATH | postgresql:CONNINFO]. Every command but serve runs beside a
// serving process on the same store: without --store, the one serve takes under its unit with
// the service's settings file, if there is such a file (refused in one line naming it when it
// cannot be read or serve would refuse the command line it gives). --help or -h, alone
// or after a command, prints the usage on AOut, that command's lines first, with exit code 0. A
// refusal is one line on AErr: exit code 1 for what the store or the till would refuse, 2 for a
// command line the command cannot take (an unknown command or word, a missing or unknown option:
// its line, then the usage; a value it cannot take: its line alone).
#pragma once

#include <iosfwd>

int RunBackOfficeCommand(int AArgCount, const char *const *AArgs, std::ostream &AOut,
                         std::ostream &AErr);
