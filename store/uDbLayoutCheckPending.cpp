// Canonical layout check: the body lands with the layout-migration unit.
#include "uDbManager.h"

void TDbManager::EnsureCanonicalMenuLayout(bool) {}
