// The LAN attendance coordinator: the entry points the program calls.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Creates the one coordinator when none exists; a second call does nothing.
void StartLanAttendanceSync();
// Frees the coordinator when it exists; safe when it never started.
void StopLanAttendanceSync();
// Restarts the workers of an existing coordinator; does nothing without one.
void RestartLanAttendanceSync();
// Checks and stores the back office's "lan_sync" object for AExpectedTillGroup. True when new
// provisioning was stored; false with AError empty when nothing changed, else with the
// refusal's sentence.
bool ApplyLanAttendanceProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                                    std::string &AError);
