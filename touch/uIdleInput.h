// The time of the last key, mouse or touch input anywhere in the program, read on the till's
// clock. The idle sign-off measures from it.
#pragma once

#include "uClock.h"

#include <cstdint>
#include <memory>

class QObject;

class TIdleInput {
public:
    // AClock outlives the object. Nothing is watched until Install.
    explicit TIdleInput(const IClock &AClock);
    ~TIdleInput();
    TIdleInput(const TIdleInput &) = delete;
    TIdleInput &operator=(const TIdleInput &) = delete;

    // Installs the application-wide input filter once and stamps the present tick; later
    // calls, and calls without an application object, do nothing.
    void Install();
    // The low 32 bits of the tick at the last input; false while no filter is installed.
    bool LastInputTick(uint32_t &ATick) const;
    // The low 32 bits of the clock's tick now.
    uint32_t CurrentInputTick() const;

private:
    void Stamp() { FLastInputTick = CurrentInputTick(); }

    const IClock &FClock;
    uint32_t FLastInputTick = 0;
    std::unique_ptr<QObject> FFilter;
};

// Milliseconds from the last input to now, modulo 2^32, so a span across the wrap of the
// 32-bit tick is measured correctly.
uint32_t IdleMillisecondsSince(uint32_t ALastInputTick, uint32_t ANowTick);
