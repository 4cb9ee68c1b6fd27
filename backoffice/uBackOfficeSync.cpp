#include "uBackOfficeSync.h"

// The sync manager (request building, HTTPS worker, response processing) is not built yet:
// with no manager, starting, stopping and requesting a cycle have nothing to do.

void StartBackOfficeSync()
{
}

void StopBackOfficeSync()
{
}

void RequestBackOfficeSync()
{
}
