// Sold lines grouped by name and unit price: the same groups, totals and order as an ordered
// map keyed by the two gives, for names that share their start, differ only in length or past
// the bytes a slot keeps, prices of zero either sign, and enough groups to grow the table.
#include "uSoldItemGroups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TLine {
    std::string Name;
    double UnitPrice;
    double Quantity;
};

// What "GROUP BY name, unit price ORDER BY name, unit price" makes of the lines.
std::vector<TSoldItem> Grouped(const std::vector<TLine> &ALines)
{
    std::map<std::pair<std::string, double>, TSoldTotals> Groups;
    for (const TLine &Line : ALines) {
        TSoldTotals &Totals = Groups[{Line.Name, Line.UnitPrice}];
        Totals.Quantity += Line.Quantity;
        Totals.Total += Line.Quantity * Line.UnitPrice;
    }
    std::vector<TSoldItem> Items;
    for (const auto &[Key, Totals] : Groups)
        Items.push_back({Key.first, Key.second, Totals});
    return Items;
}

std::vector<TSoldItem> Added(const std::vector<TLine> &ALines)
{
    TSoldItemGroups Groups;
    for (const TLine &Line : ALines)
        Groups.Add(Line.Name, Line.UnitPrice, Line.Quantity, Line.Quantity * Line.UnitPrice);
    return Groups.Sorted();
}

void ExpectSame(const std::vector<TSoldItem> &AActual, const std::vector<TSoldItem> &AExpected)
{
    ASSERT_EQ(AActual.size(), AExpected.size());
    for (size_t Index = 0; Index < AActual.size(); ++Index) {
        SCOPED_TRACE(AExpected[Index].Name);
        EXPECT_EQ(AActual[Index].Name, AExpected[Index].Name);
        EXPECT_EQ(AActual[Index].UnitPrice, AExpected[Index].UnitPrice);
        // Summed in the same order, so equal to the last bit.
        EXPECT_EQ(AActual[Index].Totals.Quantity, AExpected[Index].Totals.Quantity);
        EXPECT_EQ(AActual[Index].Totals.Total, AExpected[Index].Totals.Total);
    }
}

TEST(SoldItemGroups, GroupAsTheNameAndPriceDo)
{
    const std::string Long = "Chicken, bacon and avocado club sandwich";
    const std::string Head = Long.substr(0, 24);
    const std::vector<TLine> Lines = {
        {"Latte", 2.5, 1},
        {"Latte", 2.5, 0.5},
        {"Latte", 2.75, 1},
        {"latte", 2.5, 1},
        {"Latte ", 2.5, 1},
        {std::string("Latte\0", 6), 2.5, 1},
        {"", 1.0, 3},
        {"", 1.0, 1},
        {Long, 6.5, 1},
        {Long + "!", 6.5, 1},
        {Head, 6.5, 1},
        {Head + "X", 6.5, 2},
        {Long, 6.5, 2},
        {"\xC3\x89"
         "clair",
         1.8, 1},
        // A price of zero either sign is one price, as SQL groups it.
        {"Water", 0.0, 1},
        {"Water", -0.0, 2},
        {"Refund", -2.5, 1},
        {"Latte", 2.5, 1.25},
    };
    ExpectSame(Added(Lines), Grouped(Lines));
    EXPECT_TRUE(Added({}).empty());
}

TEST(SoldItemGroups, ManyGroupsInNoOrderKeepTheirTotals)
{
    // More groups than the table starts with, met in a scattered order, some names longer than
    // a slot keeps and sharing their start.
    std::vector<TLine> Lines;
    for (int Index = 0; Index < 20000; ++Index) {
        const int Product = (Index * 7919) % 3001;
        const std::string Name = Product % 3 == 0 ? "A long product name that runs past the slot " +
                                                        std::to_string(Product)
                                                  : "Product " + std::to_string(Product);
        Lines.push_back({Name, 1.0 + (Product % 7) * 0.25, 1.0 + Index % 3});
    }
    ExpectSame(Added(Lines), Grouped(Lines));
}

} // namespace
