// Which of the sales database's three stock movements a batch belongs to.
#pragma once

enum class TStockMovementTable { smtStockIn, smtWaste, smtTransfer };
