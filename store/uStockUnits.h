// Stock units moved per item, as the stock writes take them.
#pragma once

#include <cstdint>
#include <vector>

struct TStockUnits {
    int32_t ItemId = 0;
    double Units = 0.0;
};

using TStockUnitsArray = std::vector<TStockUnits>;
