// Presence of the other tills of the site: the entry points the program calls.
#pragma once

// Does nothing when the presence thread already runs.
void StartLanPeerPresence();
// Stops the presence thread when one runs; safe when nothing runs.
void StopLanPeerPresence();
// Stops the presence thread and starts it again, so a changed till name, site or till group
// reaches the beacons.
void RestartLanPeerPresence();

// The presence part's process-wide locks and sync configuration, set up before the window
// and torn down after the store.
void InitializePeerPresence();
void FinalizePeerPresence();
