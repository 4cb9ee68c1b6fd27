// The till asks for "Segoe UI"; on Linux the closest free faces stand in for it.
#pragma once

// Call once after the application object exists.
void InstallUiFontSubstitutes();
