// The LAN attendance coordinator: the entry points the program calls.
#pragma once

// Creates the one coordinator when none exists; a second call does nothing.
void StartLanAttendanceSync();
// Frees the coordinator when it exists; safe when it never started.
void StopLanAttendanceSync();
