#include "uTillIdentity.h"

#include "uSystem.h"
#include "uposmodel.h"

std::string ZelkoEposMachineName()
{
    const std::string Name = TrimText(EnvironmentVariable("COMPUTERNAME"));
    if (!Name.empty())
        return Name;
    const std::string Host = TrimText(HostName());
    return Host.empty() ? std::string("Windows till") : Host;
}

// The identity record (e-mail, account code, machine hash and location) has no store on this
// till yet: there is no location to read, and one given is kept only in the preferences.
std::string GetTillLocation()
{
    return std::string();
}

void SetTillLocation(const std::string & /*ALocationName*/)
{
}
