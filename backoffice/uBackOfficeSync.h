// The periodic sync with the cloud back office: the entry points the program calls.
#pragma once

// Creates the one sync manager when none exists; a second call does nothing.
void StartBackOfficeSync();
// Frees the manager when it exists; safe when it never started.
void StopBackOfficeSync();
// Asks for a cycle now; does nothing when the manager does not exist. Never raises.
void RequestBackOfficeSync();
