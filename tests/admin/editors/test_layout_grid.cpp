// The layout editor's page without a window: pixel geometry, the placement rule, first free
// positions, the selection, arrows, swaps, pastes, the summary and commands, and the tables
// and answers of the new-button wizard.
#include "uLayoutGrid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a function-kind button at the given zone, top-left cell and spans, so each case states
// only its placement and, where it matters, its caption.
TPosActionButton Button(const std::string &AZone, int32_t ARow, int32_t ACol, int32_t ARowSpan,
                        int32_t AColSpan, const std::string &ACaption = "B")
{
    TPosActionButton Result;
    Result.ZoneCode = AZone;
    Result.RowIndex = ARow;
    Result.ColIndex = ACol;
    Result.RowSpan = ARowSpan;
    Result.ColSpan = AColSpan;
    Result.Caption = ACaption;
    Result.ActionKind = pakFunction;
    return Result;
}

// Renders zone, top-left row and column and spans as one string, e.g. "LEFT 3,5 1x2", so one
// comparison checks the whole placement.
std::string Place(const TPosActionButton &AButton)
{
    return AButton.ZoneCode + " " + std::to_string(AButton.RowIndex) + "," +
           std::to_string(AButton.ColIndex) + " " + std::to_string(AButton.RowSpan) + "x" +
           std::to_string(AButton.ColSpan);
}

TEST(TLayoutGridGeometryTest, PanelCellsHandleAndFontsFollowTheCanvas)
{
    // For 1200 x 800 the host is 1179 x 741. That is 16 columns (10 "LEFT" plus 6 "RIGHT") at a
    // 73-pixel pitch (a 68-pixel cell and a 5-pixel gap), less the last gap, plus an 8-pixel
    // margin on each side, and 10 rows worked the same way. The offsets 10 and 29 are half the
    // spare width (21) and height (59), rounded down.
    const TGridHostPlacement Large = LayoutGridHost(1200, 800, GRID_MIN_CELL);
    EXPECT_EQ(Large.Cell, 68);
    EXPECT_EQ(Large.Width, 1179);
    EXPECT_EQ(Large.Height, 741);
    EXPECT_EQ(Large.Left, 10);
    EXPECT_EQ(Large.Top, 29);
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    ASSERT_TRUE(CalculateGridMetrics(Large.Width, Large.Height, CellWidth, CellHeight));
    EXPECT_EQ(CellWidth, 68);
    EXPECT_EQ(CellHeight, 68);
    EXPECT_EQ(FixedLabelPointSize(CellHeight), 14);
    const TGridRect OneRow = ScreenRectForCells("LEFT", 1, 1, 1, 2, 68, 68);
    const TGridRect TwoRows = ScreenRectForCells("LEFT", 1, 1, 2, 2, 68, 68);
    // A one-row button is 68 pixels tall and a two-row one 2 * 68 + 5 = 141; with 2 pixels taken
    // off, these give caption sizes 13 and 16.
    EXPECT_EQ(CaptionPointSize(OneRow.Height() - 2), 13);
    EXPECT_EQ(CaptionPointSize(TwoRows.Height() - 2), 16);
    EXPECT_EQ(ResizeHandleRect(OneRow, 68, 68).Width(), 22);
    // The button covers the gap between its two cells.
    EXPECT_EQ(OneRow.Left, 8);
    EXPECT_EQ(OneRow.Width(), 2 * 68 + 5);

    // A canvas too small for 48-pixel cells keeps them and scrolls.
    const TGridHostPlacement Tiny = LayoutGridHost(300, 200, GRID_MIN_CELL);
    // The 48-pixel cell is kept, and the grid drops back to the bare 8-pixel margin instead of a
    // centring offset.
    EXPECT_EQ(Tiny.Cell, 48);
    EXPECT_EQ(Tiny.Left, 8);
    EXPECT_EQ(Tiny.Top, 8);
    EXPECT_GT(Tiny.Width, 300);
    // A 90-pixel-wide area is refused even though it is tall.
    EXPECT_FALSE(CalculateGridMetrics(90, 600, CellWidth, CellHeight));
}

TEST(TLayoutGridGeometryTest, HitTestFindsFreeCellsOnly)
{
    // Each point is tried against 68-pixel cells. The first cell spans pixels 8 to 75 and the gap
    // 76 to 80. Grid column 11 (x = 8 + 10 * 73) is "RIGHT" column 1, whose row 1 is the message
    // bar; "RIGHT" column 3, row 2 is part of the register box.
    const struct {
        int32_t X;
        int32_t Y;
        const char *Cell; // "" for none
    } Cases[] = {
        {8, 8, "LEFT 1,1"},
        {75, 75, "LEFT 1,1"}, // last pixel of the first cell
        {76, 8, ""},          // the gap after it
        {81, 81, "LEFT 2,2"},
        {7, 8, ""}, // the margin
        {8 + 10 * 73, 8 + 73, "RIGHT 2,1"},
        {8 + 10 * 73, 8, ""},      // message bar
        {8 + 12 * 73, 8 + 73, ""}, // register box
        {8 + 12 * 73, 8 + 9 * 73, "RIGHT 10,3"},
        {8 + 16 * 73, 8, ""}, // past the last column
        {8, 8 + 10 * 73, ""}, // below the last row
    };
    for (const auto &Case : Cases) {
        std::string Zone;
        int32_t Row = 0;
        int32_t Col = 0;
        // A miss must also clear the zone, which the loop checks after each point.
        const bool Hit = HitTestCellAt(Case.X, Case.Y, 68, 68, Zone, Row, Col);
        const std::string Found =
            Hit ? Zone + " " + std::to_string(Row) + "," + std::to_string(Col) : "";
        EXPECT_EQ(Found, Case.Cell) << Case.X << "," << Case.Y;
        if (!Hit) {
            EXPECT_TRUE(Zone.empty());
        }
    }
}

TEST(TLayoutGridGeometryTest, LaterButtonsWinTheirSharedCellAndTheHandleNeedsOneSelection)
{
    TLayoutPage Page;
    // Both buttons cover "LEFT" row 1, column 2, and the hit there goes to index 1, the later one
    // in the list; row 2 holds nothing.
    Page.FButtons = {Button("LEFT", 1, 1, 1, 2), Button("LEFT", 1, 2, 1, 1)};
    EXPECT_EQ(Page.HitTestButtonAt(8 + 73 + 10, 20, 68, 68), 1);
    EXPECT_EQ(Page.HitTestButtonAt(20, 20, 68, 68), 0);
    EXPECT_EQ(Page.HitTestButtonAt(20, 8 + 73 + 10, 68, 68), -1);
    // Index 2 is past the two buttons, so its rectangle is empty.
    EXPECT_TRUE(Page.ScreenRectForButton(2, 68, 68).IsEmpty());

    const TGridRect Handle = Page.ResizeHandleRectForButton(0, 68, 68);
    // Button 0's handle answers only while that button is the single selection: not before it is
    // selected, and not once a second button joins.
    EXPECT_EQ(Page.HitTestResizeHandleAt(Handle.Left + 1, Handle.Top + 1, 68, 68), -1);
    Page.SetSingleSelection(0);
    EXPECT_EQ(Page.HitTestResizeHandleAt(Handle.Left + 1, Handle.Top + 1, 68, 68), 0);
    Page.AddSelectedIndex(1);
    EXPECT_EQ(Page.HitTestResizeHandleAt(Handle.Left + 1, Handle.Top + 1, 68, 68), -1);
}

TEST(TLayoutGridPlacementTest, FirstFreePositions)
{
    // One 1 x 9 button fills row 1 of "LEFT" except column 10.
    TLayoutPage LeftRowFull;
    LeftRowFull.FButtons = {Button("LEFT", 1, 1, 1, 9)};
    TLayoutPage Empty;
    // Each case gives the expected top-left, or 0,0 when nothing fits. For the 1 x 1 case the
    // answer is 1,10 rather than 2,1, which shows rows are searched before columns. In "RIGHT",
    // the message bar and register box leave no 2 x 3 spot and only row 10 for a 1 x 6 button.
    // "right" behaves as "RIGHT", and 11 rows exceed the grid.
    const struct {
        TLayoutPage *Page;
        const char *Zone;
        int32_t RowSpan;
        int32_t ColSpan;
        int32_t Row; // 0: nothing fits
        int32_t Col;
    } Cases[] = {
        {&Empty, "LEFT", 1, 2, 1, 1},        {&LeftRowFull, "LEFT", 1, 2, 2, 1},
        {&LeftRowFull, "LEFT", 1, 1, 1, 10}, {&Empty, "RIGHT", 2, 3, 0, 0},
        {&Empty, "RIGHT", 1, 6, 10, 1},      {&Empty, "RIGHT", 2, 2, 2, 1},
        {&Empty, "RIGHT", 1, 1, 2, 1},       {&Empty, "right", 2, 2, 2, 1},
        {&Empty, "LEFT", 11, 1, 0, 0},
    };
    for (const auto &Case : Cases) {
        // Starting at -1 shows that the call writes 0,0 on failure rather than leaving the outputs
        // untouched.
        int32_t Row = -1;
        int32_t Col = -1;
        EXPECT_EQ(Case.Page->FindFirstFreePosition(Case.Zone, Case.RowSpan, Case.ColSpan, Row, Col),
                  Case.Row != 0);
        EXPECT_EQ(Row, Case.Row) << Case.Zone << " " << Case.RowSpan << "x" << Case.ColSpan;
        EXPECT_EQ(Col, Case.Col) << Case.Zone << " " << Case.RowSpan << "x" << Case.ColSpan;
    }
}

TEST(TLayoutGridPlacementTest, TheRuleKeepsTheFixedAreasAndOtherButtonsClear)
{
    TLayoutPage Page;
    // Button 0 covers "LEFT" rows 3-4, columns 3-4. Button 1 holds "RIGHT" 10,5-6 under a
    // lower-case zone code, which still blocks "RIGHT" cells.
    Page.FButtons = {Button("LEFT", 3, 3, 2, 2), Button("right", 10, 5, 1, 2)};
    // Ignore is the index of a button left out of the overlap check, or -1 for none. Row 0, zero
    // spans, and runs past "LEFT" column 10, "RIGHT" column 6 or row 10 are all refused.
    const struct {
        const char *Zone;
        int32_t Row;
        int32_t Col;
        int32_t RowSpan;
        int32_t ColSpan;
        int32_t Ignore;
        bool Allowed;
    } Cases[] = {
        {"RIGHT", 10, 2, 1, 2, -1, true},
        {"RIGHT", 9, 2, 1, 2, -1, false}, // touches the register box
        {"RIGHT", 1, 1, 1, 1, -1, false}, // message bar
        {"RIGHT", 2, 1, 8, 2, -1, true},
        {"RIGHT", 10, 4, 1, 2, -1, false}, // the lower-case "right" button
        {"RIGHT", 9, 1, 2, 6, -1, false},
        {"RIGHT", 10, 1, 1, 7, -1, false}, // past 6 columns
        {"LEFT", 1, 10, 1, 1, -1, true},
        {"LEFT", 1, 10, 1, 2, -1, false}, // past 10 columns
        {"LEFT", 10, 1, 2, 1, -1, false}, // past row 10
        {"LEFT", 0, 1, 1, 1, -1, false},
        {"LEFT", 1, 1, 1, 0, -1, false},
        {"LEFT", 4, 4, 1, 1, -1, false}, // the 2 x 2 button
        {"LEFT", 4, 4, 1, 1, 0, true},   // with it left aside
        {"left", 4, 2, 1, 2, -1, false},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(Page.CanPlaceButtonRect(Case.Zone, Case.Row, Case.Col, Case.RowSpan, Case.ColSpan,
                                          Case.Ignore, -1),
                  Case.Allowed)
            << Case.Zone << " " << Case.Row << "," << Case.Col << " " << Case.RowSpan << "x"
            << Case.ColSpan;
    // A button index past the two buttons is refused outright.
    EXPECT_FALSE(Page.CanPlaceButton(5, "LEFT", 1, 1, -1, -1));
}

TEST(TLayoutGridEditTest, ArrowsMoveWithinTheZoneOrRefuse)
{
    // Tags 1 to 4 move one cell up, left, right and down. Every page also holds a 1 x 1 blocker at
    // "LEFT" 6,5, and a refused move leaves the button where it was.
    const struct {
        TPosActionButton Start;
        int32_t Tag;
        const char *After; // "" when refused
    } Cases[] = {
        {Button("LEFT", 3, 4, 1, 2), 3, "LEFT 3,5 1x2"},
        {Button("LEFT", 3, 9, 1, 2), 3, ""},
        {Button("LEFT", 3, 10, 1, 1), 3, ""}, // never into "RIGHT"
        {Button("LEFT", 3, 4, 1, 2), 2, "LEFT 3,3 1x2"},
        {Button("LEFT", 1, 4, 1, 2), 1, ""},
        {Button("LEFT", 3, 4, 1, 2), 1, "LEFT 2,4 1x2"},
        {Button("LEFT", 3, 4, 1, 2), 4, "LEFT 4,4 1x2"},
        {Button("LEFT", 3, 1, 1, 2), 2, ""},
        {Button("RIGHT", 10, 1, 1, 1), 1, "RIGHT 9,1 1x1"},
        {Button("RIGHT", 9, 2, 1, 1), 3, ""}, // register box
        {Button("RIGHT", 2, 1, 1, 1), 1, ""}, // message bar
        {Button("LEFT", 5, 5, 1, 1), 4, ""},  // the blocker below
    };
    for (const auto &Case : Cases) {
        TLayoutPage Page;
        Page.FButtons = {Case.Start, Button("LEFT", 6, 5, 1, 1)};
        Page.SetSingleSelection(0);
        const bool Moved = Page.MoveSelectedByArrow(Case.Tag);
        // An empty After string means the move must fail.
        EXPECT_EQ(Moved, *Case.After != 0) << Place(Case.Start) << " tag " << Case.Tag;
        EXPECT_EQ(Place(Page.FButtons[0]), Moved ? Case.After : Place(Case.Start));
    }
}

TEST(TLayoutGridEditTest, MovesAndResizesKeepTheRule)
{
    TLayoutPage Page;
    Page.FButtons = {Button("LEFT", 1, 10, 1, 1), Button("LEFT", 5, 5, 2, 2),
                     Button("LEFT", 1, 1, 1, 1)};
    // Moving acts on the selection, so it fails with nothing selected; moving a button to where it
    // already is also reports false.
    EXPECT_FALSE(Page.MoveSelectedTo("RIGHT", 10, 1)); // nothing selected
    Page.SetSingleSelection(0);
    // A move may change zone: "LEFT" 1,10 goes to "RIGHT" 10,1 with its spans kept.
    EXPECT_TRUE(Page.MoveSelectedTo("RIGHT", 10, 1));
    EXPECT_EQ(Place(Page.FButtons[0]), "RIGHT 10,1 1x1");
    EXPECT_FALSE(Page.MoveSelectedTo("RIGHT", 10, 1)); // where it already is

    // A 2 x 2 button dropped with its top-left one cell right and down of its own bottom-right.
    Page.SetSingleSelection(1);
    EXPECT_TRUE(Page.MoveSelectedTo("LEFT", 7, 7));
    EXPECT_EQ(Place(Page.FButtons[1]), "LEFT 7,7 2x2");

    // Each resize keeps the top-left at 7,7 and applies to the selected button. Changed ends false
    // whenever the size stays, including on refusal. A 3 x 4 size fits, since it reaches column 10
    // exactly, but 1 x 5 would reach column 11, and a zone other than the button's own is refused.
    const struct {
        const char *Zone;
        int32_t RowSpan;
        int32_t ColSpan;
        bool Result;
        bool Changed;
        const char *After;
    } Cases[] = {
        {"LEFT", 2, 2, true, false, "LEFT 7,7 2x2"},
        {"LEFT", 3, 4, true, true, "LEFT 7,7 3x4"},
        {"LEFT", 1, 1, true, true, "LEFT 7,7 1x1"},
        {"LEFT", 0, 2, false, false, "LEFT 7,7 1x1"}, // a cell above the top-left
        {"LEFT", 2, -1, false, false, "LEFT 7,7 1x1"},
        {"LEFT", 1, 5, false, false, "LEFT 7,7 1x1"}, // past column 10
        {"RIGHT", 2, 2, false, false, "LEFT 7,7 1x1"},
    };
    for (const auto &Case : Cases) {
        // Starting at true proves that the call writes Changed on every path tested.
        bool Changed = true;
        EXPECT_EQ(Page.ResizeSelectedTo(Case.Zone, Case.RowSpan, Case.ColSpan, Changed),
                  Case.Result);
        EXPECT_EQ(Changed, Case.Changed);
        EXPECT_EQ(Place(Page.FButtons[1]), Case.After);
    }
}

TEST(TLayoutGridEditTest, Swaps)
{
    // A swap trades zone, row and column while each button keeps its spans. It is refused when the
    // buttons would then overlap or one would leave the grid. In the diagonal pair, the 1 x 3
    // moves to 2,1 and the 2 x 1 to 1,2, and both would cover "LEFT" 2,2.
    const struct {
        TPosActionButton First;
        TPosActionButton Second;
        bool Swapped;
    } Cases[] = {
        {Button("LEFT", 1, 1, 1, 1), Button("LEFT", 1, 2, 1, 2), false},
        {Button("LEFT", 1, 1, 1, 1), Button("RIGHT", 10, 6, 1, 1), true},
        {Button("LEFT", 1, 1, 1, 1), Button("LEFT", 3, 3, 1, 1), true},
        {Button("LEFT", 1, 1, 2, 2), Button("RIGHT", 10, 6, 1, 1), false}, // 2 x 2 leaves the grid
        // Diagonal shapes whose new places would share a cell.
        {Button("LEFT", 1, 2, 1, 3), Button("LEFT", 2, 1, 2, 1), false},
    };
    for (const auto &Case : Cases) {
        TLayoutPage Page;
        Page.FButtons = {Case.First, Case.Second};
        EXPECT_EQ(Page.SwapButtons(0, 1), Case.Swapped)
            << Place(Case.First) << " with " << Place(Case.Second);
        const TPosActionButton &First = Page.FButtons[0];
        EXPECT_EQ(First.ZoneCode, Case.Swapped ? Case.Second.ZoneCode : Case.First.ZoneCode);
        EXPECT_EQ(First.RowIndex, Case.Swapped ? Case.Second.RowIndex : Case.First.RowIndex);
        // ColSpan is compared with the first button's own value, so the shape stays with the
        // button and only its place moves.
        EXPECT_EQ(First.ColSpan, Case.First.ColSpan);
    }
    TLayoutPage Page;
    Page.FButtons = {Button("LEFT", 1, 1, 1, 1)};
    // Swapping a button with itself, or with an index past the end, is refused.
    EXPECT_FALSE(Page.SwapButtons(0, 0));
    EXPECT_FALSE(Page.SwapButtons(0, 1));
}

TEST(TLayoutGridSelectionTest, TheInvariantsHold)
{
    TLayoutPage Page;
    Page.FButtons = {Button("LEFT", 1, 1, 1, 1), Button("LEFT", 1, 2, 1, 1),
                     Button("LEFT", 1, 3, 1, 1)};
    // Index 7 is out of range and ignored, so the current index is the last valid one added, 1.
    Page.AddSelectedIndex(0);
    Page.AddSelectedIndex(2);
    Page.AddSelectedIndex(1);
    Page.AddSelectedIndex(7);
    EXPECT_EQ(Page.FSelectedIndex, 1);
    Page.ToggleSelection(1); // the current one off: the last remaining is current
    EXPECT_EQ(Page.FSelectedIndex, 2);
    EXPECT_EQ(Page.FSelectedButtons, (std::vector<int32_t>{0, 2}));
    // Removing a button that is not current leaves the current index alone.
    Page.ToggleSelection(0);
    EXPECT_EQ(Page.FSelectedIndex, 2);

    // Entries put in by hand are tidied when counted.
    Page.FSelectedButtons = {2, -1, 5, 2, 0};
    Page.FSelectedIndex = 5;
    EXPECT_EQ(Page.SelectedButtonCount(), 2);
    EXPECT_EQ(Page.FSelectedIndex, 0);
    // Only "LEFT" 1,4 and "RIGHT" 10,6 survive. "left" 1,4 repeats the first because zones compare
    // without case, "RIGHT" has no column 7, and an empty zone is dropped. With the two buttons
    // that makes 4 items.
    Page.FSelectedEmptyCells = {
        {"LEFT", 1, 4}, {"left", 1, 4}, {"RIGHT", 1, 7}, {"", 2, 2}, {"RIGHT", 10, 6}};
    EXPECT_EQ(Page.SelectedEmptyCellCount(), 2);
    EXPECT_EQ(Page.SelectedItemCount(), 4);

    Page.ClearSelection();
    // Cells are checked as they are added. Row 11 and "RIGHT" column 7 are refused, and "right"
    // 2,2 repeats "RIGHT" 2,2, so one cell remains; the mixed-case toggle then removes it.
    Page.AddSelectedEmptyCell("LEFT", 11, 1);
    Page.AddSelectedEmptyCell("RIGHT", 2, 7);
    Page.AddSelectedEmptyCell("RIGHT", 2, 2);
    Page.AddSelectedEmptyCell("right", 2, 2);
    EXPECT_EQ(Page.FSelectedEmptyCells.size(), 1u);
    Page.ToggleEmptyCellSelection("Right", 2, 2);
    EXPECT_TRUE(Page.FSelectedEmptyCells.empty());
    // With nothing selected, the current index is -1.
    EXPECT_EQ(Page.FSelectedIndex, -1);
}

TEST(TLayoutGridSelectionTest, SummaryAndCommandsFollowTheSelection)
{
    TLayoutPage Page;
    // A product button with an id, both colours and a caption, so every summary line has a value
    // to show.
    TPosActionButton Plu = Button("LEFT", 2, 3, 1, 2, "Latte");
    Plu.ActionKind = pakProduct;
    Plu.ProductId = 42;
    Plu.ButtonColor = "#EEF1F4";
    Plu.TextColor = "#111827";
    Page.FButtons = {Plu, Button("LEFT", 5, 5, 1, 1)};

    EXPECT_EQ(Page.SelectionSummary(false),
              "No button selected.\r\n\r\nClick buttons or blank grid cells, Ctrl-click to add "
              "more.");
    // With nothing selected, every editing command is off and the paste caption keeps its idle
    // text.
    TLayoutCommandState State = Page.CommandState(false, false);
    EXPECT_FALSE(State.Save || State.Delete || State.Copy || State.Paste || State.EditText ||
                 State.Move);
    EXPECT_EQ(State.PasteCaption, "Paste Copied Buttons");

    Page.SetSingleSelection(0);
    EXPECT_EQ(Page.SelectionSummary(false),
              "Selected: Latte\r\nPLU item  |  Product 42\r\nZone: LEFT\r\nColor: #EEF1F4\r\n"
              "Text Color: #111827\r\nRow 2, Col 3  |  Span 1 x 2");
    // A single selected button turns on all the single-button commands, while Paste stays off
    // because nothing has been copied yet.
    State = Page.CommandState(true, false);
    EXPECT_TRUE(State.Save && State.Delete && State.Copy && State.EditText && State.Move &&
                State.ChangeColor && State.ChangeTextColor);
    EXPECT_FALSE(State.Paste);

    // Adding two blank cells to the button makes a mixed selection. Editing the text and moving
    // need a lone button, while Delete and Copy stay on.
    Page.AddSelectedEmptyCell("LEFT", 9, 1);
    Page.AddSelectedEmptyCell("LEFT", 9, 2);
    EXPECT_EQ(Page.SelectionSummary(false),
              "1 buttons and 2 blanks selected.\r\n\r\nCopy will keep buttons and blanks in the "
              "pattern.");
    State = Page.CommandState(false, false);
    EXPECT_FALSE(State.EditText || State.Move);
    EXPECT_TRUE(State.Delete && State.Copy);

    // Blank cells alone can be copied but not deleted or recoloured.
    Page.ToggleSelection(0);
    EXPECT_EQ(Page.SelectionSummary(false).rfind("2 blank grid cells selected.\r\n\r\nCopy", 0),
              0u);
    State = Page.CommandState(false, false);
    EXPECT_FALSE(State.Delete || State.ChangeColor);
    EXPECT_TRUE(State.Copy);
    Page.ClearSelection();
    Page.AddSelectedIndex(0);
    Page.AddSelectedIndex(1);
    EXPECT_EQ(Page.SelectionSummary(false).substr(0, 19), "2 buttons selected.");

    // Once buttons are copied and the second argument is true, Paste is on, and both its caption
    // and the summary ask for the top-left cell.
    Page.CopySelectedButtons();
    State = Page.CommandState(false, true);
    EXPECT_TRUE(State.Paste);
    EXPECT_EQ(State.PasteCaption, "Click Top Left Cell");
    EXPECT_EQ(Page.SelectionSummary(true),
              "Paste ready.\r\n\r\nClick the top-left grid position for the copied pattern.");

    // The second summary line depends on the kind: a menu button names its target page, a modifier
    // its product id, and a function button its function code.
    const struct {
        TPosActionKind Kind;
        const char *Line;
    } Kinds[] = {{pakMenu, "Menu level button -> DRINKS"},
                 {pakModifier, "Modifier  |  Modifier 42"},
                 {pakFunction, "Function button  |  NO_SALE"}};
    for (const auto &Kind : Kinds) {
        Page.FButtons[0].ActionKind = Kind.Kind;
        Page.FButtons[0].TargetPage = "DRINKS";
        Page.FButtons[0].FunctionCode = "NO_SALE";
        Page.SetSingleSelection(0);
        EXPECT_NE(Page.SelectionSummary(false).find(std::string("\r\n") + Kind.Line + "\r\n"),
                  std::string::npos)
            << Kind.Line;
    }
}

TEST(TLayoutGridPasteTest, PatternsLandOrRefuse)
{
    // Sets a copied pattern of a blank at "LEFT" 1,1 and a button at 1,2, whose Id 77 lets the
    // test see that the id is reset on paste.
    const auto Pattern = [](TLayoutPage &APage) {
        // A blank cell at row 1, column 1 and a button beside it.
        APage.FCopiedEmptyCells = {{"LEFT", 1, 1}};
        APage.FCopiedButtons = {Button("LEFT", 1, 2, 1, 1, "Copied")};
        APage.FCopiedButtons[0].Id = 77;
    };
    TLayoutPage Page;
    Pattern(Page);
    // Pasting the pattern at 5,5 puts the blank over "Under blank" and the button on 5,6, the
    // lower cell of the 2 x 1 "Under". Both are removed, while "Beside" at 5,7 stays.
    Page.FButtons = {Button("LEFT", 5, 5, 1, 1, "Under blank"), Button("LEFT", 4, 6, 2, 1, "Under"),
                     Button("LEFT", 5, 7, 1, 1, "Beside")};
    // The pasted button is appended with Id 0 and the given page code and becomes current, while
    // its blank cell is selected as well.
    ASSERT_TRUE(Page.PasteCopiedButtonsAt("LEFT", 5, 5, "FOOD"));
    ASSERT_EQ(Page.FButtons.size(), 2u);
    EXPECT_EQ(Page.FButtons[0].Caption, "Beside");
    EXPECT_EQ(Place(Page.FButtons[1]), "LEFT 5,6 1x1");
    EXPECT_EQ(Page.FButtons[1].Id, 0);
    EXPECT_EQ(Page.FButtons[1].PageCode, "FOOD");
    EXPECT_EQ(Page.FSelectedIndex, 1);
    EXPECT_TRUE(Page.IsEmptyCellSelected("LEFT", 5, 5));

    // Columns 9 and 10 of "LEFT" land on zone columns 1 and 2 of "RIGHT".
    TLayoutPage Wide;
    // The pattern is placed by its top-left cell, 3,9, so "A" lands on the target cell and "B" one
    // column to its right. "Old" at "RIGHT" 10,2 is replaced when "B" lands on it.
    Wide.FCopiedButtons = {Button("LEFT", 3, 9, 1, 1, "A"), Button("LEFT", 3, 10, 1, 1, "B")};
    const struct {
        const char *Zone;
        int32_t Row;
        int32_t Col;
        bool Fits;
    } Cases[] = {
        {"RIGHT", 10, 1, true},  {"RIGHT", 5, 2, false}, // reaches the register box
        {"RIGHT", 10, 6, false},                         // past the grid
        {"LEFT", 10, 10, true},                          // on across into "RIGHT" zone column 1
        {"RIGHT", 1, 1, false},                          // the message bar
    };
    for (const auto &Case : Cases) {
        TLayoutPage Target = Wide;
        Target.FButtons = {Button("RIGHT", 10, 2, 1, 1, "Old")};
        EXPECT_EQ(Target.PasteCopiedButtonsAt(Case.Zone, Case.Row, Case.Col, "P"), Case.Fits)
            << Case.Zone << " " << Case.Row << "," << Case.Col;
        if (!Case.Fits) {
            // A refused paste leaves "Old" as the only button.
            EXPECT_EQ(Target.FButtons.size(), 1u);
        }
    }
    TLayoutPage Target = Wide;
    // With no "Old" in the way, the pasted buttons keep the order of the copy.
    ASSERT_TRUE(Target.PasteCopiedButtonsAt("RIGHT", 10, 1, "P"));
    EXPECT_EQ(Place(Target.FButtons[0]), "RIGHT 10,1 1x1");
    EXPECT_EQ(Place(Target.FButtons[1]), "RIGHT 10,2 1x1");

    // Blank cells only: they erase what lies under them and stay selected.
    TLayoutPage Blanks;
    // Pasted at "LEFT" 2,1, the blanks map to 2,1 and 2,2. Both lie under the 2 x 2 button, which
    // is removed, while the "RIGHT" button is untouched.
    Blanks.FCopiedEmptyCells = {{"LEFT", 2, 2}, {"LEFT", 2, 3}};
    Blanks.FButtons = {Button("LEFT", 1, 1, 2, 2), Button("RIGHT", 7, 1, 1, 1)};
    ASSERT_TRUE(Blanks.PasteCopiedButtonsAt("LEFT", 2, 1, "P"));
    ASSERT_EQ(Blanks.FButtons.size(), 1u);
    EXPECT_EQ(Blanks.FButtons[0].ZoneCode, "RIGHT");
    EXPECT_EQ(Blanks.SelectedEmptyCellCount(), 2);
    EXPECT_EQ(Blanks.SelectedButtonCount(), 0);
}

TEST(TLayoutGridPasteTest, DeleteAndCopyWorkOnTheSelection)
{
    TLayoutPage Page;
    Page.FButtons = {Button("LEFT", 1, 1, 1, 1, "A"), Button("LEFT", 1, 2, 1, 1, "B"),
                     Button("LEFT", 1, 3, 1, 1, "C")};
    // Buttons are selected in the order 2 then 0, plus one blank. Copying takes the buttons in
    // page order and the blank too, and deleting removes both buttons and clears the whole
    // selection, blank included.
    Page.AddSelectedIndex(2);
    Page.AddSelectedIndex(0);
    Page.AddSelectedEmptyCell("LEFT", 4, 4);
    Page.CopySelectedButtons();
    ASSERT_EQ(Page.FCopiedButtons.size(), 2u);
    EXPECT_EQ(Page.FCopiedButtons[0].Caption, "A"); // page order, not selection order
    EXPECT_EQ(Page.FCopiedEmptyCells.size(), 1u);
    Page.DeleteSelectedButtons();
    ASSERT_EQ(Page.FButtons.size(), 1u);
    EXPECT_EQ(Page.FButtons[0].Caption, "B");
    EXPECT_EQ(Page.SelectedItemCount(), 0);
}

TEST(TLayoutGridWizardTest, TablesAndDiscountAnswers)
{
    // The table takes the currency symbol for its money captions; entry 13 is the symbol followed
    // by 5 and is two columns wide.
    const TLayoutFunctionChoiceArray Register = RegisterButtonChoices("\xE2\x82\xAC");
    ASSERT_EQ(Register.size(), 41u);
    EXPECT_EQ(Register[13].Caption, "\xE2\x82\xAC"
                                    "5");
    EXPECT_EQ(Register[13].ColSpan, 2);
    // RowSpan * 10 + ColSpan packs both spans into one number: 23 is 2 rows by 3 columns, and
    // every other function button is 1 x 2, or 12.
    EXPECT_EQ(Register[0].RowSpan * 10 + Register[0].ColSpan, 23);
    EXPECT_EQ(Register[3].Caption, "ERROR\r\nCORRECT");
    EXPECT_EQ(Register[33].FunctionCode, "TENDER_CASH");
    EXPECT_EQ(Register[34].Caption, "PRICE QUERY");
    EXPECT_TRUE(Register[40].IsDiscount);
    const TLayoutFunctionChoiceArray Functions = OtherFunctionButtonChoices();
    ASSERT_EQ(Functions.size(), 15u);
    EXPECT_TRUE(Functions[1].OpensDefaultPage);
    EXPECT_EQ(Functions[7].FunctionCode, "CONFIG_MENU");
    for (const TLayoutFunctionChoice &Choice : Functions)
        EXPECT_EQ(Choice.RowSpan * 10 + Choice.ColSpan, 12) << Choice.ListText;

    // Answers are trimmed, lose a percent sign, are cut to two decimals with trailing zeros
    // dropped, and are capped at 100. Zero, negative, empty, non-numeric and infinite answers are
    // refused, as is 0.001, below two decimals. A refusal leaves Percent empty.
    const struct {
        const char *Answer;
        const char *Percent; // nullptr: refused
    } Cases[] = {{"12.5%", "12.5"},  {"150", "100"},      {"0", nullptr},  {"abc", nullptr},
                 {"10.00", "10"},    {" 7 % ", "7"},      {"-5", nullptr}, {"", nullptr},
                 {"0.001", nullptr}, {"33.333", "33.33"}, {"inf", nullptr}};
    for (const auto &Case : Cases) {
        std::string Percent;
        EXPECT_EQ(ParseDiscountPercentage(Case.Answer, Percent), Case.Percent != nullptr)
            << Case.Answer;
        EXPECT_EQ(Percent, Case.Percent ? Case.Percent : "") << Case.Answer;
    }
}

TEST(TLayoutGridWizardTest, SidebarColoursAndModifierCaptions)
{
    // At scale 1 the sidebar is 300 wide for 600 and for 900, 360 for 1580, and 200 for 320. At
    // scale 1.5 the 1580 case gives 526, not 1.5 * 360. Arrow buttons are 160 wide for 360 and 48
    // for 60.
    EXPECT_EQ(SidebarWidthFor(600, 1.0), 300);
    EXPECT_EQ(SidebarWidthFor(900, 1.0), 300);
    EXPECT_EQ(SidebarWidthFor(1580, 1.0), 360);
    EXPECT_EQ(SidebarWidthFor(320, 1.0), 200);
    EXPECT_EQ(SidebarWidthFor(1580, 1.5), 526);
    EXPECT_EQ(ArrowButtonWidthFor(360, 1.0), 160);
    EXPECT_EQ(ArrowButtonWidthFor(60, 1.0), 48);
    // Each channel becomes two upper-case hex digits: 21, 149 and 248 give 15, 95 and F8.
    EXPECT_EQ(RgbToHtmlHex(255, 0, 0), "#FF0000");
    EXPECT_EQ(RgbToHtmlHex(21, 149, 248), "#1595F8");

    // A modifier's painted caption gains a signed price line for the raw prices -5000 and 50, but
    // not for 40; a product button shows its caption alone.
    TPosActionButton Modifier = Button("LEFT", 1, 1, 1, 2, "Oat milk");
    Modifier.ActionKind = pakModifier;
    Modifier.ProductPrice = Currency::FromRaw(40);
    EXPECT_EQ(PaintedCaption(Modifier, "GBP"), "Oat milk");
    Modifier.ProductPrice = Currency::FromRaw(-5000);
    EXPECT_EQ(PaintedCaption(Modifier, "GBP"),
              "Oat milk\n-" + Money(Currency::FromRaw(5000), "GBP"));
    Modifier.ProductPrice = Currency::FromRaw(50);
    EXPECT_EQ(PaintedCaption(Modifier, "GBP"), "Oat milk\n+" + Money(Currency::FromRaw(50), "GBP"));
    Modifier.ActionKind = pakProduct;
    EXPECT_EQ(PaintedCaption(Modifier, "GBP"), "Oat milk");
}

} // namespace
