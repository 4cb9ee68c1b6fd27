// The time of the last key, mouse or touch input anywhere in the program, read on the one
// monotonic clock. The idle sign-off measures from it.
#pragma once

#include <cstdint>

// Installs the application-wide input filter once and stamps the present tick; later calls
// do nothing while the application object that holds the filter lives.
void InstallIdleInputFilter();
// The low 32 bits of the tick at the last input; false while no filter is installed.
bool LastInputTick(uint32_t &ATick);
// The low 32 bits of the monotonic tick now.
uint32_t CurrentInputTick();
// Milliseconds from the last input to now, modulo 2^32, so a span across the wrap of the
// 32-bit tick is measured correctly.
uint32_t IdleMillisecondsSince(uint32_t ALastInputTick, uint32_t ANowTick);
