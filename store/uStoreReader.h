// A store for a worker that must read a lot: the seven files opened read-only on connections
// of its own, read in short transactions, so the main thread's store is never touched off it.
#pragma once

#include "uStore.h"

#include <memory>
#include <string>

// The seven databases of ABaseDir's data folder, opened for reading only; each connection
// waits a few seconds for a writer's lock. Nothing is created, upgraded or locked: the main
// thread's store has done that. The reader reads the time from AClock.
std::unique_ptr<TStore> OpenStoreReader(const std::string &ABaseDir, const IClock &AClock);
// The core database of ABaseDir's data folder alone, for writing on a connection of its own
// (a background writer's), waiting a few seconds for another writer's lock. The main thread's
// store has created and upgraded it; its other six files are left closed.
std::unique_ptr<TStore> OpenCoreWriter(const std::string &ABaseDir, const IClock &AClock);
