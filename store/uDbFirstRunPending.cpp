// First-run template: the body lands with the catalogue and button-page unit.
#include "uDbManager.h"

void TDbManager::SeedFreshInstallTemplate() {}
