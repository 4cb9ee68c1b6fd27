// The canonical 16 by 10 layout: checked and repaired at every start, converted from the
// legacy 21 by 12 table when no ready layout exists, or replaced whole by a deployed layout.
// Everything runs inside one catalog transaction, so a failed conversion or replacement
// leaves the previous layout whole.
#include "uCatalogStore.h"
#include "uConfigJson.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <cmath>

#include <functional>
#include <string>

namespace {

// Every statement in this file targets the catalog database.
constexpr TDbKind CATALOG = TDbKind::dbCatalog;

// Stored as source_format on each staging profile that the legacy migration creates.
constexpr char LEGACY_LAYOUT_FORMAT[] = "WINDOWS_GRID_21X12_V1";
// The colour given to installed sale controls, and the default button colour of imported canonical
// rows.
constexpr char FUNCTION_BUTTON_COLOR[] = "#484848";
// The default text colour of sale controls, imported canonical rows and imported legacy rows.
constexpr char ACTION_TEXT_COLOR[] = "#FFFFFF";
// The catalog_meta key that receives MENU_LAYOUT_FORMAT after a layout passes its checks, is
// migrated or is replaced.
constexpr char LAYOUT_FORMAT_KEY[] = "canonical_menu_layout_format";

// Raised by EnsureCanonicalMenuLayout before it runs any statement when the caller has no catalog
// transaction open.
constexpr char NO_TRANSACTION[] = "A catalog transaction must be active for legacy menu migration.";
// Raised when a READY layout still has buttons off the grid after recovery. The ready branch never
// reads or writes menu_buttons.
constexpr char ACTIVE_LAYOUT_INVALID[] =
    "The active 16 x 10 menu layout is invalid; its legacy layout has been left untouched.";
// Raised when the converted rows still fail the grid check against their STAGING profiles.
constexpr char MIGRATED_LAYOUT_INVALID[] =
    "The legacy menu layout could not be validated as a 16 x 10 layout.";
// Raised when the collision loop in RecoverCanonicalMenuLayoutConflicts uses up its pass budget.
constexpr char COLLISIONS_DID_NOT_CONVERGE[] =
    "The canonical menu collision recovery did not converge safely.";

// A function key that the migration installs at left-zone column 10, in the given row, on every
// profiled page.
struct TSaleControl {
    const char *FunctionCode;
    const char *Caption;
    int Row;
};

// These rows 4 to 10 and function codes are repeated literally in the CoversSaleControl condition
// of RecoverCanonicalMenuLayoutConflicts, so a change here must be made there too.
const TSaleControl SALE_CONTROLS[] = {
    {"CLOCK_IN_OUT", "CLOCK\nIN/OUT", 4},
    {"DISCOUNT:10", "10%", 5},
    {"DISCOUNT:20", "20%", 6},
    {"DISCOUNT:25", "25%", 7},
    {"DISCOUNT:50", "50%", 8},
    {"SUBTOTAL", "SUBTOTAL", 9},
    {"KITCHEN_MESSAGE", "TEXT", 10},
};

// The place a left-zone page link to TargetPage is moved to in step 10. The link is always one row
// high and two columns wide.
struct TFixedMenuPlace {
    const char *TargetPage;
    int Row;
    int Column;
};

// Matched by upper-cased target page. A page with no link to one of these targets is left
// unchanged.
const TFixedMenuPlace FIXED_MENU_PLACES[] = {
    {"COFTEA", 1, 1},    {"HOTCHOCO", 1, 3},  {"HOTMATCHA", 1, 5},
    {"ICED", 1, 7},      {"NONICED", 1, 9},   {"PROTEIN", 2, 1},
    {"WHOLESALE", 2, 3}, {"TOASTCHIA", 2, 5}, {"YOGURTS", 2, 7},
};

// Right-zone buttons over the message bar (row 1) or the register box (zone columns 3 to 6,
// rows 2 to 9).
constexpr char IN_FIXED_TILL_AREA[] =
    "UPPER(zone_code)='RIGHT' AND ((row_idx<=1 AND row_idx+row_span-1>=1) OR "
    "(col_idx<=6 AND col_idx+col_span-1>=3 AND row_idx<=9 AND row_idx+row_span-1>=2))";

// Two visible buttons of one page and zone sharing a cell; AOrder ranks the pair.
std::string CollisionJoin(const std::string &ATable, const std::string &AOrder)
{
    // Two rectangles overlap when each one starts no later than the other ends, on rows and on
    // columns alike. Example: earlier at row 2 with span 2 covers rows 2 and 3, and later at row 3
    // with span 1 meets it, because 2<=3 and 3<=3. The strict < on AOrder lists each pair once,
    // with later holding the higher id or rowid.
    return "FROM " + ATable + " earlier JOIN " + ATable + " later ON earlier." + AOrder +
           "<later." + AOrder +
           " AND earlier.page_code=later.page_code AND "
           "UPPER(earlier.zone_code)=UPPER(later.zone_code) "
           "AND earlier.is_visible<>0 AND later.is_visible<>0 "
           "AND earlier.row_idx<=later.row_idx+later.row_span-1 "
           "AND later.row_idx<=earlier.row_idx+earlier.row_span-1 "
           "AND earlier.col_idx<=later.col_idx+later.col_span-1 "
           "AND later.col_idx<=earlier.col_idx+earlier.col_span-1";
}

// The collision join over the stored canonical table, ranked by button id.
const std::string COLLISION_JOIN = CollisionJoin("menu_layout_buttons", "id");

// Buttons outside the grid, or on a page without a profile in the given state.
std::string LayoutOutsideGridSql(const char *AState)
{
    // Counts the buttons the grid cannot hold. The parameters are positional: :p1 is the grid
    // format, :p2 the orientation, :p3 the last row, :p4 the last left-zone column and :p5 the
    // last right-zone column, which is the order GridLimits supplies. The LEFT JOIN makes a button
    // whose page has no profile count as well, since profile.page_code is then NULL. AState is
    // pasted into the SQL as it stands, and the callers pass only "READY" or "STAGING".
    return std::string("SELECT COUNT(*) FROM menu_layout_buttons button LEFT JOIN "
                       "menu_layout_profiles profile ON profile.page_code=button.page_code "
                       "WHERE profile.page_code IS NULL OR profile.migration_state<>'") +
           AState +
           "' OR profile.grid_format<>:p1 OR button.layout_orientation<>:p2 OR "
           "UPPER(button.zone_code) NOT IN ('LEFT','RIGHT') OR button.row_idx<1 OR "
           "button.row_span<1 OR button.row_idx+button.row_span-1>:p3 OR button.col_idx<1 OR "
           "button.col_span<1 OR (UPPER(button.zone_code)='LEFT' AND "
           "button.col_idx+button.col_span-1>:p4) OR (UPPER(button.zone_code)='RIGHT' AND "
           "button.col_idx+button.col_span-1>:p5);";
}

// Doubles any single quote and encloses the value in single quotes; our own constants only.
std::string Quoted(const std::string &AValue)
{
    // Example: O'Neil becomes 'O''Neil'. It inlines values into SQL for RunInTransaction, which
    // takes no parameters.
    std::string Result = "'";
    for (const char Char : AValue) {
        Result += Char;
        if (Char == '\'')
            Result += '\'';
    }
    return Result + "'";
}

// Reads inside the open catalog transaction without touching it.
int64_t CountInTransaction(TStore &AStore, const std::string &ASql, const TDbParams &AParams = {})
{
    // Returns the first column of the first row, or 0 when there is no row. Callers use it for
    // counts, for EXISTS tests and to fetch a single id.
    TSqlQuery Query(AStore.Sql().GetConn(CATALOG), ASql);
    BindParamsByName(Query, AParams);
    Query.Open();
    return Query.Eof() ? 0 : Query.AsInt64At(0);
}

void RunInTransaction(TStore &AStore, const std::string &ASql)
{
    // Runs SQL with no parameters inside the open catalog transaction. Every value in the
    // statement must already be inlined with Quoted or std::to_string.
    AStore.Sql().ExecDirectInTransaction(CATALOG, ASql);
}

// Looks before it inserts: an insert into the issues table, even of no row, starts its id
// sequence, and a start on a sound layout must write nothing.
void RecordIssue(TStore &AStore, const char *AReason, const std::string &AWhere)
{
    // AWhere is pasted unqualified into both statements, so it must name columns of
    // menu_layout_buttons. Only buttons that came from the legacy table (source_button_id set) are
    // ever recorded.
    if (CountInTransaction(AStore, "SELECT EXISTS (SELECT 1 FROM menu_layout_buttons WHERE "
                                   "source_button_id IS NOT NULL AND (" +
                                       AWhere + "));") == 0)
        return;
    // The condition is evaluated again here, so the caller must record the issue before it changes
    // or deletes the rows it names. INSERT OR IGNORE skips a conflicting issue row instead of
    // failing the transaction.
    RunInTransaction(AStore, std::string("INSERT OR IGNORE INTO menu_layout_migration_issues "
                                         "(source_button_id, page_code, reason) SELECT "
                                         "source_button_id, page_code, ") +
                                 Quoted(AReason) +
                                 " FROM menu_layout_buttons WHERE source_button_id IS NOT NULL "
                                 "AND (" +
                                 AWhere + ");");
}

// Written only when it differs, so a start on a sound layout writes nothing.
void WriteLayoutFormatKey(TStore &AStore)
{
    // Both values are inlined. When the key already holds the format, the NOT EXISTS makes the
    // SELECT return no row, and INSERT OR REPLACE then writes nothing.
    const std::string Key = Quoted(LAYOUT_FORMAT_KEY);
    const std::string Format = Quoted(MENU_LAYOUT_FORMAT);
    RunInTransaction(AStore, "INSERT OR REPLACE INTO catalog_meta (k, v) SELECT " + Key + ", " +
                                 Format + " WHERE NOT EXISTS (SELECT 1 FROM catalog_meta WHERE k=" +
                                 Key + " AND v=" + Format + ");");
}

TDbParams GridLimits()
{
    // Feeds :p1 to :p5 of LayoutOutsideGridSql: format, orientation, 10 rows, 10 left-zone columns
    // and 6 right-zone columns.
    return {MENU_LAYOUT_FORMAT, MENU_LAYOUT_ORIENTATION, 10, 10, 6};
}

// The work is part of the caller's catalog write, which must be open: the caller commits it
// or, by leaving its scope, undoes it.
void InCatalogTransaction(TStore &AStore, const char *ANoTransaction,
                          const std::function<void()> &AWork)
{
    // The check comes before AWork, so a missing transaction changes nothing. An exception from
    // AWork passes through to the caller, whose scope then undoes the partial work.
    if (!AStore.Sql().GetTx(CATALOG).Active())
        throw EPosError(ANoTransaction);
    AWork();
}

} // namespace

void TCatalogStore::RecoverCanonicalMenuLayoutConflicts()
{
    // Recorded before the hiding below, because once the buttons are hidden the is_visible<>0 test
    // no longer finds them.
    RecordIssue(FStore, "FIXED_TILL_AREA_HIDDEN",
                std::string("is_visible<>0 AND ") + IN_FIXED_TILL_AREA);
    // The buttons are hidden, not deleted, so they stay in the table with their positions.
    RunInTransaction(FStore, std::string("UPDATE menu_layout_buttons SET is_visible=0 WHERE "
                                         "is_visible<>0 AND ") +
                                 IN_FIXED_TILL_AREA + ";");

    // Matches a visible left-zone candidate whose rectangle covers the single cell of another
    // visible sale control at column 10, rows 4 to 10. Example: a candidate at column 9 with span
    // 2, row 3 and span 3 covers rows 3 to 5 at column 10, so it is hidden when a sale control
    // sits at row 4 or row 5. The condition refers to the alias candidate, so each statement below
    // has to give the table that alias.
    const std::string CoversSaleControl =
        "candidate.is_visible<>0 AND UPPER(candidate.zone_code)='LEFT' AND EXISTS (SELECT 1 "
        "FROM menu_layout_buttons sale_control WHERE sale_control.id<>candidate.id AND "
        "sale_control.page_code=candidate.page_code AND sale_control.is_visible<>0 AND "
        "UPPER(sale_control.zone_code)='LEFT' AND sale_control.col_idx=10 AND "
        "sale_control.col_span=1 AND sale_control.row_idx BETWEEN 4 AND 10 AND "
        "sale_control.row_span=1 AND UPPER(sale_control.function_code) IN ('CLOCK_IN_OUT',"
        "'DISCOUNT:10','DISCOUNT:20','DISCOUNT:25','DISCOUNT:50','SUBTOTAL','KITCHEN_MESSAGE') "
        "AND candidate.row_idx<=sale_control.row_idx AND "
        "candidate.row_idx+candidate.row_span-1>=sale_control.row_idx AND "
        "candidate.col_idx<=10 AND candidate.col_idx+candidate.col_span-1>=10)";
    // The same existence check RecordIssue makes, so no insert runs when no legacy-sourced button
    // is affected.
    if (CountInTransaction(FStore, "SELECT EXISTS (SELECT 1 FROM menu_layout_buttons candidate "
                                   "WHERE candidate.source_button_id IS NOT NULL AND " +
                                       CoversSaleControl + ");") > 0)
        RunInTransaction(FStore, "INSERT OR IGNORE INTO menu_layout_migration_issues "
                                 "(source_button_id, page_code, reason) SELECT "
                                 "candidate.source_button_id, candidate.page_code, " +
                                     Quoted("SALE_CONTROL_CELL_HIDDEN") +
                                     " FROM menu_layout_buttons candidate WHERE "
                                     "candidate.source_button_id IS NOT NULL AND " +
                                     CoversSaleControl + ";");
    // Hiding comes after recording, for the same reason as in the fixed-area step above.
    RunInTransaction(FStore, "UPDATE menu_layout_buttons AS candidate SET is_visible=0 WHERE " +
                                 CoversSaleControl + ";");

    // One more than the number of visible buttons. Each pass hides one visible button, so needing
    // more passes than that means the loop is not making progress.
    int64_t Budget = CountInTransaction(
                         FStore, "SELECT COUNT(*) FROM menu_layout_buttons WHERE is_visible<>0;") +
                     1;
    for (;;) {
        // Takes the lowest later id among all colliding pairs. Hiding it ends every pair it
        // belonged to, and a button whose only partner was hidden stays visible. Example: ids 3, 5
        // and 8 on one cell form pairs (3,5), (3,8) and (5,8); button 5 is hidden first, then 8,
        // and 3 remains.
        const int64_t LaterId =
            CountInTransaction(FStore, "SELECT later.id " + COLLISION_JOIN +
                                           " ORDER BY later.id, earlier.id LIMIT 1;");
        // With no collision left the query returns no row, which CountInTransaction turns into 0.
        if (LaterId <= 0)
            break;
        if (--Budget <= 0)
            throw EPosError(COLLISIONS_DID_NOT_CONVERGE);
        // Recorded only when this button came from the legacy table, and before it is hidden.
        RecordIssue(FStore, "VISIBLE_CELL_COLLISION_HIDDEN", "id=" + std::to_string(LaterId));
        RunInTransaction(FStore, "UPDATE menu_layout_buttons SET is_visible=0 WHERE id=" +
                                     std::to_string(LaterId) + ";");
    }
}

void TCatalogStore::EnsureCanonicalMenuLayout()
{
    // A shorthand for the statements that run on the caller's catalog transaction.
    const auto Run = [this](const std::string &ASql) { RunInTransaction(FStore, ASql); };
    // Records the reason for every legacy button the condition names, then drops them.
    const auto RecordDiscard = [this, &Run](const char *AReason, const std::string &AWhere) {
        // The issue is recorded first because the delete removes the very rows RecordIssue reads.
        RecordIssue(FStore, AReason, AWhere);
        Run("DELETE FROM menu_layout_buttons WHERE " + AWhere + ";");
    };
    const auto InstallSaleControl = [&Run](const std::string &AFunctionCode,
                                           const std::string &ACaption, int ARow) {
        // The code is trimmed and upper-cased to match the UPPER(function_code) comparisons in
        // both statements.
        const std::string Code = Quoted(UpperText(TrimText(AFunctionCode)));
        const std::string Row = std::to_string(ARow);
        // On each page, only the button picked by the subquery among those with this code is moved
        // to left column 10 and restyled; a visible button is picked before a hidden one, then the
        // lowest id. Other buttons with the same code keep their places. The trailing
        // UPPER(function_code) test limits the update to rows carrying this code.
        Run("UPDATE menu_layout_buttons SET zone_code='LEFT', row_idx=" + Row +
            ", col_idx=10, row_span=1, col_span=1, button_kind='FUNCTION', caption=" +
            Quoted(ACaption) + ", function_code=" + Code + ", button_color=" +
            Quoted(FUNCTION_BUTTON_COLOR) + ", text_color=" + Quoted(ACTION_TEXT_COLOR) +
            ", is_visible=1 WHERE id=(SELECT selected.id FROM menu_layout_buttons selected "
            "WHERE selected.page_code=menu_layout_buttons.page_code AND "
            "UPPER(selected.function_code)=" +
            Code +
            " ORDER BY selected.is_visible DESC, selected.id LIMIT 1) AND UPPER(function_code)=" +
            Code + ";");
        // Adds the control to each profiled page that has no button with this code. Its sort_order
        // is one past the page's highest, or 1 on a page without buttons. A page without a profile
        // gets no control.
        Run("INSERT INTO menu_layout_buttons (source_button_id, page_code, layout_orientation, "
            "zone_code, row_idx, col_idx, row_span, col_span, button_kind, caption, product_id, "
            "target_page, function_code, button_color, text_color, sort_order, is_visible) "
            "SELECT NULL, profile.page_code, " +
            Quoted(MENU_LAYOUT_ORIENTATION) + ", 'LEFT', " + Row + ", 10, 1, 1, 'FUNCTION', " +
            Quoted(ACaption) + ", NULL, '', " + Code + ", " + Quoted(FUNCTION_BUTTON_COLOR) + ", " +
            Quoted(ACTION_TEXT_COLOR) +
            ", COALESCE((SELECT MAX(existing.sort_order) + 1 FROM menu_layout_buttons existing "
            "WHERE existing.page_code=profile.page_code), 1), 1 FROM menu_layout_profiles "
            "profile WHERE NOT EXISTS (SELECT 1 FROM menu_layout_buttons existing WHERE "
            "existing.page_code=profile.page_code AND UPPER(existing.function_code)=" +
            Code + ");");
    };
    // The two checks both branches run after recovery: no visible button in the fixed till area
    // and no overlapping visible buttons. AContext starts the error message.
    const auto ValidateVisibleAreas = [this](const std::string &AContext) {
        if (CountInTransaction(FStore, std::string("SELECT COUNT(*) FROM menu_layout_buttons "
                                                   "WHERE is_visible<>0 AND ") +
                                           IN_FIXED_TILL_AREA + ";") > 0)
            throw EPosError(AContext + " contains a visible button in the fixed till area.");
        if (CountInTransaction(FStore, "SELECT COUNT(*) " + COLLISION_JOIN + ";") > 0)
            throw EPosError(AContext + " contains colliding visible buttons.");
    };

    InCatalogTransaction(FStore, NO_TRANSACTION, [&] {
        // A single READY profile with the current orientation and format is enough to take the
        // ready branch and skip migration altogether.
        const bool Ready =
            CountInTransaction(FStore,
                               "SELECT COUNT(*) FROM menu_layout_profiles WHERE "
                               "migration_state='READY' AND layout_orientation=:p1 AND "
                               "grid_format=:p2;",
                               {MENU_LAYOUT_ORIENTATION, MENU_LAYOUT_FORMAT}) > 0;
        if (Ready) {
            // Repair comes first, so the checks that follow see the conflicts already hidden
            // instead of failing on them.
            RecoverCanonicalMenuLayoutConflicts();
            if (CountInTransaction(FStore, LayoutOutsideGridSql("READY"), GridLimits()) > 0)
                throw EPosError(ACTIVE_LAYOUT_INVALID);
            ValidateVisibleAreas("The active 16 x 10 menu layout");
            // Writes only when the stored key differs, so a sound layout leaves the database
            // unchanged.
            WriteLayoutFormatKey(FStore);
        } else {
            // 1. A fresh start from the legacy table.
            Run("DELETE FROM menu_layout_buttons;");
            Run("DELETE FROM menu_layout_profiles;");
            Run("DELETE FROM menu_layout_migration_issues;");
            // 2. A staging profile per page.
            Run("INSERT INTO menu_layout_profiles (page_code, layout_orientation, grid_format, "
                "source_format, migration_state) SELECT source.page_code, " +
                Quoted(MENU_LAYOUT_ORIENTATION) + ", " + Quoted(MENU_LAYOUT_FORMAT) + ", " +
                Quoted(LEGACY_LAYOUT_FORMAT) +
                ", 'STAGING' FROM (SELECT DISTINCT UPPER(TRIM(page_code)) AS page_code FROM "
                "menu_pages UNION SELECT DISTINCT UPPER(TRIM(page_code)) FROM menu_buttons) "
                "source WHERE source.page_code<>'';");
            // 3. Every legacy button, its id kept as the source.
            Run("INSERT INTO menu_layout_buttons (source_button_id, page_code, layout_orientation, "
                "zone_code, row_idx, col_idx, row_span, col_span, button_kind, caption, "
                "product_id, price_override, stock_multiplier, target_page, function_code, "
                "button_color, text_color, sort_order, is_visible) SELECT id, "
                "UPPER(TRIM(page_code)), " +
                Quoted(MENU_LAYOUT_ORIENTATION) +
                ", CASE WHEN TRIM(COALESCE(zone_code,''))='' THEN 'LEFT' "
                "ELSE UPPER(TRIM(zone_code)) END, row_idx, col_idx, row_span, col_span, "
                "UPPER(TRIM(button_kind)), caption, product_id, price_override, "
                "CASE WHEN COALESCE(stock_multiplier,0)>0 THEN stock_multiplier ELSE 1 END, "
                "UPPER(TRIM(target_page)), UPPER(TRIM(function_code)), button_color, "
                "text_color, sort_order, is_visible FROM menu_buttons;");
            // 4. Page links that lead nowhere.
            RecordDiscard("LEGACY_MENU_TARGET_MISSING",
                          "UPPER(button_kind)='MENU' AND TRIM(target_page)=''");
            // A link is known only when its trimmed, upper-cased target has a profile. Links to
            // MODIFIERS are excluded here so the next discard records them under its own reason.
            RecordDiscard("LEGACY_MENU_TARGET_UNKNOWN",
                          "UPPER(button_kind)='MENU' AND TRIM(target_page)<>'' AND "
                          "UPPER(TRIM(target_page))<>'MODIFIERS' AND NOT EXISTS (SELECT 1 FROM "
                          "menu_layout_profiles target WHERE "
                          "target.page_code=UPPER(TRIM(menu_layout_buttons.target_page)))");
            RecordDiscard("LEGACY_MODIFIER_PAGE_LINK_RETIRED", "UPPER(target_page)='MODIFIERS'");
            // 5. 21 to 18 columns.
            RecordDiscard("LEFT_COLUMN_REMOVED_FOR_18_COLUMN_GRID",
                          "UPPER(zone_code)='LEFT' AND col_idx>12");
            // Left-zone buttons are cut to end at column 12. Example: column 11 with span 4 would
            // end at 14, so the span becomes 12-11+1=2.
            Run("UPDATE menu_layout_buttons SET col_span=CASE WHEN col_idx+col_span-1>12 THEN "
                "12-col_idx+1 ELSE col_span END WHERE UPPER(zone_code)='LEFT';");
            // Right-zone column 1 goes. Buttons starting there are dropped, and the remaining ones
            // move left one column in the next update.
            RecordDiscard("RIGHT_FIRST_COLUMN_REMOVED_FOR_18_COLUMN_GRID",
                          "UPPER(zone_code)='RIGHT' AND col_idx=1");
            Run("UPDATE menu_layout_buttons SET col_idx=col_idx-1 WHERE UPPER(zone_code)='RIGHT' "
                "AND col_idx>1;");
            // Used here and again in step 9. Example: column 5 with span 3 would end at 7, so the
            // span becomes 6-5+1=2.
            const std::string ClampRightSpan =
                "UPDATE menu_layout_buttons SET col_span=CASE WHEN col_idx+col_span-1>6 THEN "
                "6-col_idx+1 ELSE col_span END WHERE UPPER(zone_code)='RIGHT';";
            Run(ClampRightSpan);
            // Catches spans that clamping cut to zero or less, spans that were invalid in the
            // legacy row, and starts beyond the new column limits.
            RecordDiscard("INVALID_AFTER_18_COLUMN_GRID",
                          "col_span<1 OR row_span<1 OR (UPPER(zone_code)='LEFT' AND col_idx>12) "
                          "OR (UPPER(zone_code)='RIGHT' AND col_idx>6)");
            // 6. 12 to 11 rows.
            Run("UPDATE menu_layout_buttons SET row_span=CASE WHEN row_idx<7 AND "
                "row_idx+row_span-1>=7 THEN 7-row_idx ELSE row_span END;");
            // Every button below row 7 moves up one. The update before cut buttons that started
            // above row 7 so they end at row 6. Example: row 5 with span 4 covers rows 5 to 8, and
            // its span becomes 7-5=2.
            Run("UPDATE menu_layout_buttons SET row_idx=row_idx-1 WHERE row_idx>7;");
            // Example: row 10 with span 3 would end at row 12, so its span becomes 11-10+1=2.
            Run("UPDATE menu_layout_buttons SET row_span=CASE WHEN row_idx+row_span-1>11 THEN "
                "11-row_idx+1 ELSE row_span END;");
            // Records and drops whatever the row changes left with an empty span or outside rows 1
            // to 11.
            RecordDiscard("INVALID_AFTER_11_ROW_GRID", "row_span<1 OR row_idx<1 OR row_idx>11");
            // 7. Two right-zone keys move.
            Run("UPDATE menu_layout_buttons SET row_idx=5, col_idx=1, row_span=1, col_span=1 "
                "WHERE UPPER(zone_code)='RIGHT' AND UPPER(function_code)='CANCEL';");
            // Like CANCEL on the line before, ERROR_CORR becomes a single right-zone cell in row
            // 5, at column 2, whatever its earlier span.
            Run("UPDATE menu_layout_buttons SET row_idx=5, col_idx=2, row_span=1, col_span=1 "
                "WHERE UPPER(zone_code)='RIGHT' AND UPPER(function_code)='ERROR_CORR';");
            // 8. 11 to 10 rows.
            Run("UPDATE menu_layout_buttons SET row_idx=7 WHERE row_idx=6;");
            // Row 6 buttons were moved to row 7 by the line before. Buttons starting above row 6
            // are now cut to end at row 5. Example: row 4 with span 3 becomes span 6-4=2.
            Run("UPDATE menu_layout_buttons SET row_span=CASE WHEN row_idx<6 AND "
                "row_idx+row_span-1>=6 THEN 6-row_idx ELSE row_span END;");
            // Example: a button at row 9 moves to row 8, and a button that came from row 6 returns
            // from row 7 to row 6.
            Run("UPDATE menu_layout_buttons SET row_idx=row_idx-1 WHERE row_idx>6;");
            // Example: row 9 with span 3 would end at 11, so its span becomes 10-9+1=2.
            Run("UPDATE menu_layout_buttons SET row_span=CASE WHEN row_idx+row_span-1>10 THEN "
                "10-row_idx+1 ELSE row_span END;");
            // 9. 18 to 17 columns: left column 1 goes.
            Run("UPDATE menu_layout_buttons SET col_span=CASE WHEN col_span>1 THEN col_span-1 "
                "ELSE col_span END WHERE UPPER(zone_code)='LEFT' AND col_idx=1;");
            // Left column 1 goes. The line before took one column off multi-column buttons that
            // start there, and every later left column now moves down one. Example: column 1 with
            // span 3 becomes span 2 at column 1, and column 5 becomes column 4.
            Run("UPDATE menu_layout_buttons SET col_idx=col_idx-1 WHERE UPPER(zone_code)='LEFT' "
                "AND col_idx>1;");
            // Example: column 10 with span 3 would end at 12, so its span becomes 11-10+1=2.
            Run("UPDATE menu_layout_buttons SET col_span=CASE WHEN col_idx+col_span-1>11 THEN "
                "11-col_idx+1 ELSE col_span END WHERE UPPER(zone_code)='LEFT';");
            // The right-zone spans are clamped to six columns again after the row and column
            // moves.
            Run(ClampRightSpan);
            // 10. The fixed places of the known page links.
            for (const TFixedMenuPlace &Place : FIXED_MENU_PLACES)
                Run("UPDATE menu_layout_buttons SET row_idx=" + std::to_string(Place.Row) +
                    ",col_idx=" + std::to_string(Place.Column) +
                    ",row_span=1,col_span=2 WHERE UPPER(zone_code)='LEFT' AND "
                    "UPPER(button_kind)='MENU' AND UPPER(target_page)=" +
                    Quoted(Place.TargetPage) + ";");
            // 11.
            RecordDiscard("INVALID_AFTER_17X10_GRID",
                          "row_span<1 OR col_span<1 OR row_idx<1 OR row_idx>10 OR "
                          "(UPPER(zone_code)='LEFT' AND col_idx>11) OR "
                          "(UPPER(zone_code)='RIGHT' AND col_idx>6)");
            // 12. 17 to 16 columns.
            Run("UPDATE menu_layout_buttons SET col_idx=10,col_span=1 WHERE "
                "UPPER(zone_code)='LEFT' AND col_idx>10;");
            // The line before put left buttons that start past column 10 at column 10 with span 1.
            // The rest are now cut to end at column 10. Example: column 9 with span 3 becomes span
            // 2.
            Run("UPDATE menu_layout_buttons SET col_span=CASE WHEN col_idx+col_span-1>10 THEN "
                "10-col_idx+1 ELSE col_span END WHERE UPPER(zone_code)='LEFT';");
            // Records and drops what the final column change left with an empty span or past
            // column 10.
            RecordDiscard("INVALID_AFTER_16X10_GRID",
                          "col_span<1 OR (UPPER(zone_code)='LEFT' AND col_idx>10)");
            // 13. Right-zone keys around the register box.
            Run("UPDATE menu_layout_buttons SET caption='SUBTOTAL',row_idx=9,col_idx=3,"
                "row_span=1,col_span=1 WHERE UPPER(zone_code)='RIGHT' AND "
                "UPPER(function_code)='SUBTOTAL';");
            // The backspace key is removed from the right zone, not moved.
            RecordDiscard("KEY_BACKSPACE_REMOVED_FOR_REGISTER_OVERLAY",
                          "UPPER(zone_code)='RIGHT' AND UPPER(function_code)='KEY_BACKSPACE'");
            // Together with the next two lines this builds the right zone's bottom row: NO_SALE in
            // column 2, TENDER_CASH across columns 3 and 4, CARD across columns 5 and 6.
            Run("UPDATE menu_layout_buttons SET row_idx=10,col_idx=2,row_span=1,col_span=1 "
                "WHERE UPPER(zone_code)='RIGHT' AND UPPER(function_code)='NO_SALE';");
            Run("UPDATE menu_layout_buttons SET row_idx=10,col_idx=3,row_span=1,col_span=2 "
                "WHERE UPPER(zone_code)='RIGHT' AND UPPER(function_code)='TENDER_CASH';");
            Run("UPDATE menu_layout_buttons SET row_idx=10,col_idx=5,row_span=1,col_span=2 "
                "WHERE UPPER(zone_code)='RIGHT' AND UPPER(function_code)='CARD';");
            // 14.
            for (const TSaleControl &Control : SALE_CONTROLS)
                InstallSaleControl(Control.FunctionCode, Control.Caption, Control.Row);
            // 15. Whatever is still outside the grid.
            RecordDiscard("INVALID_SOURCE_RECORD",
                          "TRIM(page_code)='' OR UPPER(zone_code) NOT IN ('LEFT','RIGHT') OR "
                          "row_idx<1 OR row_span<1 OR row_idx+row_span-1>10 OR col_idx<1 OR "
                          "col_span<1 OR (UPPER(zone_code)='LEFT' AND col_idx+col_span-1>10) OR "
                          "(UPPER(zone_code)='RIGHT' AND col_idx+col_span-1>6)");
            // 16. to 18.
            RecoverCanonicalMenuLayoutConflicts();
            // The converted rows are checked against their STAGING profiles, because the migration
            // has not promoted them yet.
            if (CountInTransaction(FStore, LayoutOutsideGridSql("STAGING"), GridLimits()) > 0)
                throw EPosError(MIGRATED_LAYOUT_INVALID);
            // Any failure here or above throws, and the caller's scope then undoes the whole
            // migration, including the deletes of step 1.
            ValidateVisibleAreas("The migrated 16 x 10 menu layout");
            // 19.
            Run("UPDATE menu_layout_profiles SET migration_state='READY', "
                "migrated_at=datetime('now');");
            // Runs after the profiles are promoted, so the key is written only for a layout that
            // passed every check.
            WriteLayoutFormatKey(FStore);
        }
    });
}

namespace {

// Raised by ReplaceLegacyMenuLayoutAndMigrate when the caller has no catalog transaction open.
constexpr char NO_LEGACY_REPLACE_TRANSACTION[] =
    "A catalog transaction must be active for legacy menu replacement.";
// Raised by ReplaceCanonicalMenuLayout when the caller has no catalog transaction open.
constexpr char NO_CANONICAL_REPLACE_TRANSACTION[] =
    "A catalog transaction must be active for batched menu layout replacement.";

// Prices are fixed-point amounts of four decimals.
TDbParam OptionalPrice(const nlohmann::ordered_json &ARow)
{
    // A missing or null price_override yields a NULL parameter, so no price is stored. Otherwise
    // the value is rounded to four decimals. Example: 1.23456 times 10000 is 12345.6, which rounds
    // to 12346 and gives 1.2346.
    const auto Found = ARow.find("price_override");
    if (Found == ARow.end() || Found->is_null())
        return nullptr;
    return std::round(ConfigJsonNumber(ARow, "price_override", 0.0) * 10000.0) / 10000.0;
}

std::string RowCode(const nlohmann::ordered_json &ARow, const char *AName,
                    const char *ADefault = "")
{
    // Codes are trimmed and upper-cased as they are read, matching the upper-case comparisons used
    // throughout the layout SQL.
    return UpperText(TrimText(ConfigJsonText(ARow, AName, ADefault)));
}

const nlohmann::ordered_json &LayoutRow(const nlohmann::ordered_json &ARows, size_t AIndex,
                                        const char *ASection)
{
    // Callers loop within ARows' size. The message counts records from 1, so index 0 is reported
    // as record 1.
    const nlohmann::ordered_json &Row = ARows[AIndex];
    if (!Row.is_object())
        throw EPosError(std::string(ASection) + " record " + std::to_string(AIndex + 1) +
                        " is invalid.");
    return Row;
}

// Open-price products show their own name, at the price asked at the till, one a press.
std::string OpenPriceButtonsSql(const std::string &ATable)
{
    // Any PRODUCT button on an open-price product takes the product's name as its caption, loses
    // its price override and gets a stock multiplier of 1. COALESCE keeps the button's own caption
    // when the product's name is NULL.
    return "UPDATE " + ATable +
           " SET caption=COALESCE((SELECT p.name FROM products p WHERE p.id=" + ATable +
           ".product_id AND p.open_price=1),caption),price_override=NULL,stock_multiplier=1 "
           "WHERE UPPER(button_kind)='PRODUCT' AND EXISTS (SELECT 1 FROM products p WHERE "
           "p.id=" +
           ATable + ".product_id AND p.open_price=1);";
}

void ExecInCatalog(TStore &AStore, const std::string &ASql, const TDbParams &AParams)
{
    // The parameterised counterpart of RunInTransaction, for values taken from imported rows.
    AStore.Sql().ExecSQLInTransaction(CATALOG, ASql, AParams);
}

void StageCanonicalRows(TStore &AStore, const nlohmann::ordered_json &ARows)
{
    for (size_t I = 0; I < ARows.size(); ++I) {
        const nlohmann::ordered_json &Row = LayoutRow(ARows, I, "menu_buttons");
        const int64_t RequestedId = ConfigJsonInt64(Row, "id", 0);
        const int64_t ProductId = ConfigJsonInt64(Row, "product_id", 0);
        // Ids and product ids below 1 are stored as NULL. Positions and spans default to 0, so a
        // row without them fails the later grid check instead of landing somewhere. sort_order
        // defaults to the row's 1-based position, and visibility defaults to true.
        ExecInCatalog(
            AStore,
            "INSERT INTO menu_layout_import_stage (requested_id, page_code, layout_orientation, "
            "zone_code, row_idx, col_idx, row_span, col_span, button_kind, caption, product_id, "
            "price_override, stock_multiplier, target_page, function_code, button_color, "
            "text_color, sort_order, is_visible) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,"
            ":p10,:p11,:p12,:p13,:p14,:p15,:p16,:p17,:p18,:p19);",
            {RequestedId >= 1 ? TDbParam(RequestedId) : TDbParam(), RowCode(Row, "page_code"),
             RowCode(Row, "layout_orientation"), RowCode(Row, "zone_code"),
             ConfigJsonInt64(Row, "row_idx", 0), ConfigJsonInt64(Row, "col_idx", 0),
             ConfigJsonInt64(Row, "row_span", 0), ConfigJsonInt64(Row, "col_span", 0),
             RowCode(Row, "button_kind"), ConfigJsonText(Row, "caption", ""),
             ProductId >= 1 ? TDbParam(ProductId) : TDbParam(), OptionalPrice(Row),
             ConfigJsonNumber(Row, "stock_multiplier", 1.0), RowCode(Row, "target_page"),
             RowCode(Row, "function_code"),
             TrimText(ConfigJsonText(Row, "button_color", FUNCTION_BUTTON_COLOR)),
             TrimText(ConfigJsonText(Row, "text_color", ACTION_TEXT_COLOR)),
             ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
             ConfigJsonFlag(Row, "is_visible", true)});
    }
}

void StageCanonicalPages(TStore &AStore, const nlohmann::ordered_json *APages)
{
    // Without a page list, the stored menu_pages codes are the allowed pages, trimmed and
    // upper-cased, with blank codes skipped.
    if (!APages) {
        RunInTransaction(AStore, "INSERT INTO menu_layout_pages_stage (page_code) SELECT "
                                 "UPPER(TRIM(page_code)) FROM menu_pages WHERE "
                                 "TRIM(page_code)<>'';");
        return;
    }
    if (!APages->is_array())
        throw EPosError("menu_pages must be a list.");
    for (size_t I = 0; I < APages->size(); ++I) {
        // A blank code is refused. A repeated code breaks the primary key of the stage table, and
        // the replacement fails with it.
        const std::string Page = RowCode(LayoutRow(*APages, I, "menu_pages"), "page_code");
        if (Page.empty())
            throw EPosError("menu_pages record " + std::to_string(I + 1) + " has no page code.");
        ExecInCatalog(AStore, "INSERT INTO menu_layout_pages_stage (page_code) VALUES (:p1);",
                      {Page});
    }
}

// The grid, the fixed till area and collisions, over the stage or over the stored layout.
void CheckLayoutTables(TStore &AStore, const std::string &AOutsideSql,
                       const TDbParams &AOutsideParams, const std::string &ATable,
                       const std::string &AOrder, const char *AOutside, const char *AFixedArea,
                       const char *ACollision)
{
    // The three checks run in order, and the first one that finds rows raises its own message.
    if (CountInTransaction(AStore, AOutsideSql, AOutsideParams) > 0)
        throw EPosError(AOutside);
    if (CountInTransaction(AStore, "SELECT COUNT(*) FROM " + ATable + " WHERE is_visible<>0 AND " +
                                       IN_FIXED_TILL_AREA + ";") > 0)
        throw EPosError(AFixedArea);
    // AOrder is rowid for the stage table, which has no id column, and id for the stored table.
    if (CountInTransaction(AStore, "SELECT COUNT(*) " + CollisionJoin(ATable, AOrder) + ";") > 0)
        throw EPosError(ACollision);
}

} // namespace

void TCatalogStore::ReplaceCanonicalMenuLayout(const nlohmann::ordered_json *ARows,
                                               const nlohmann::ordered_json *APages)
{
    // Without rows the call returns before the transaction check and changes nothing.
    if (!ARows)
        return;
    if (!ARows->is_array())
        throw EPosError("menu_buttons must be a list.");
    InCatalogTransaction(FStore, NO_CANONICAL_REPLACE_TRANSACTION, [&] {
        const auto Run = [this](const std::string &ASql) { RunInTransaction(FStore, ASql); };
        // Both stage tables start empty even when tables with these names are already present.
        Run("DROP TABLE IF EXISTS temp.menu_layout_import_stage;");
        Run("DROP TABLE IF EXISTS temp.menu_layout_pages_stage;");
        Run("CREATE TEMP TABLE menu_layout_import_stage (requested_id INTEGER, page_code TEXT, "
            "layout_orientation TEXT, zone_code TEXT, row_idx INTEGER, col_idx INTEGER, row_span "
            "INTEGER, col_span INTEGER, button_kind TEXT, caption TEXT, product_id INTEGER, "
            "price_override REAL, stock_multiplier REAL, target_page TEXT, function_code TEXT, "
            "button_color TEXT, text_color TEXT, sort_order INTEGER, is_visible INTEGER);");
        Run("CREATE TEMP TABLE menu_layout_pages_stage (page_code TEXT PRIMARY KEY);");
        // The open-price adjustment applies to the staged rows, so the validation that follows
        // sees the captions and multipliers that will be stored.
        StageCanonicalRows(FStore, *ARows);
        Run(OpenPriceButtonsSql("menu_layout_import_stage"));
        StageCanonicalPages(FStore, APages);

        // Hidden rows must lie on the grid but may overlap anything.
        CheckLayoutTables(
            FStore,
            "SELECT COUNT(*) FROM menu_layout_import_stage button LEFT JOIN "
            "menu_layout_pages_stage page ON page.page_code=button.page_code WHERE "
            "page.page_code IS NULL OR button.page_code='' OR button.layout_orientation<>:p1 OR "
            "button.zone_code NOT IN ('LEFT','RIGHT') OR button.button_kind NOT IN ('MENU',"
            "'PRODUCT','MODIFIER','FUNCTION') OR button.row_idx<1 OR button.row_span<1 OR "
            "button.row_idx+button.row_span-1>:p2 OR button.col_idx<1 OR button.col_span<1 OR "
            "(button.zone_code='LEFT' AND button.col_idx+button.col_span-1>:p3) OR "
            "(button.zone_code='RIGHT' AND button.col_idx+button.col_span-1>:p4) OR "
            "button.stock_multiplier<=0 OR button.is_visible NOT IN (0,1);",
            {MENU_LAYOUT_ORIENTATION, 10, 10, 6}, "menu_layout_import_stage", "rowid",
            "The imported menu layout is not a valid LANDSCAPE 16 x 10 layout.",
            "The imported menu layout places a visible button in the fixed till area.",
            "The imported menu layout contains colliding visible buttons.");
        // Only ids the import itself gives are checked. Rows without one get their ids when they
        // are inserted below.
        if (CountInTransaction(FStore, "SELECT COUNT(*) FROM (SELECT requested_id FROM "
                                       "menu_layout_import_stage WHERE requested_id IS NOT NULL "
                                       "GROUP BY requested_id HAVING COUNT(*)>1);") > 0)
            throw EPosError("The imported menu layout contains duplicate button IDs.");

        // From here on the stored layout is overwritten. A failure in the checks that follow
        // relies on the caller's scope to restore it.
        Run("DELETE FROM menu_layout_buttons;");
        Run("DELETE FROM menu_layout_profiles;");
        // One profile per staged page, left at STAGING until the stored rows pass the second
        // check.
        Run("INSERT INTO menu_layout_profiles (page_code, layout_orientation, grid_format, "
            "source_format, migration_state) SELECT page_code, " +
            Quoted(MENU_LAYOUT_ORIENTATION) + ", " + Quoted(MENU_LAYOUT_FORMAT) +
            ", 'BACKOFFICE_CONFIG', 'STAGING' FROM menu_layout_pages_stage;");
        // Staged in row order, so rows without an id are numbered in that order.
        Run("INSERT INTO menu_layout_buttons (id, source_button_id, page_code, "
            "layout_orientation, zone_code, row_idx, col_idx, row_span, col_span, button_kind, "
            "caption, product_id, price_override, stock_multiplier, target_page, function_code, "
            "button_color, text_color, sort_order, is_visible) SELECT requested_id, NULL, "
            "page_code, layout_orientation, zone_code, row_idx, col_idx, row_span, col_span, "
            "button_kind, caption, product_id, price_override, stock_multiplier, target_page, "
            "function_code, button_color, text_color, sort_order, is_visible FROM "
            "menu_layout_import_stage ORDER BY rowid;");
        // The stored rows are checked again, now against their STAGING profiles and with their
        // final ids.
        CheckLayoutTables(FStore, LayoutOutsideGridSql("STAGING"), GridLimits(),
                          "menu_layout_buttons", "id",
                          "The staged canonical menu layout failed validation.",
                          "The staged canonical menu layout overlaps the fixed till area.",
                          "The staged canonical menu layout contains colliding visible buttons.");
        Run("UPDATE menu_layout_profiles SET migration_state='READY', "
            "migrated_at=datetime('now');");
        // Unlike WriteLayoutFormatKey, this write happens every time.
        Run("INSERT OR REPLACE INTO catalog_meta (k, v) VALUES (" + Quoted(LAYOUT_FORMAT_KEY) +
            ", " + Quoted(MENU_LAYOUT_FORMAT) + ");");
        // The stage tables are dropped only on success. After a failure, the next call's opening
        // drops clear them.
        Run("DROP TABLE temp.menu_layout_import_stage;");
        Run("DROP TABLE temp.menu_layout_pages_stage;");
    });
}

void TCatalogStore::ReplaceLegacyMenuLayoutAndMigrate(const nlohmann::ordered_json *ARows)
{
    // Without rows the call returns before the transaction check and changes nothing.
    if (!ARows)
        return;
    if (!ARows->is_array())
        throw EPosError("menu_buttons must be a list.");
    InCatalogTransaction(FStore, NO_LEGACY_REPLACE_TRANSACTION, [&] {
        // The legacy table is emptied first, so it ends up holding only the imported rows.
        RunInTransaction(FStore, "DELETE FROM menu_buttons;");
        for (size_t I = 0; I < ARows->size(); ++I) {
            const nlohmann::ordered_json &Row = LayoutRow(*ARows, I, "menu_buttons");
            const std::string Orientation = RowCode(Row, "layout_orientation");
            // Rows for another orientation are skipped. A blank orientation counts as the current
            // one.
            if (!Orientation.empty() && Orientation != MENU_LAYOUT_ORIENTATION)
                continue;
            // A row without an id gets its 1-based position. Example: the third row becomes id 3.
            const int64_t Id = ConfigJsonInt64(Row, "id", static_cast<int64_t>(I) + 1);
            const std::string Page = RowCode(Row, "page_code");
            // The defaults differ from the canonical import: zone LEFT, spans of 1 and product id
            // 0.
            ExecInCatalog(
                FStore,
                "INSERT INTO menu_buttons (id, page_code, zone_code, row_idx, col_idx, row_span, "
                "col_span, button_kind, caption, product_id, stock_multiplier, target_page, "
                "function_code, button_color, text_color, sort_order, is_visible) VALUES (:p1,"
                ":p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,:p14,:p15,:p16,:p17);",
                {Id, Page, RowCode(Row, "zone_code", "LEFT"), ConfigJsonInt64(Row, "row_idx", 0),
                 ConfigJsonInt64(Row, "col_idx", 0), ConfigJsonInt64(Row, "row_span", 1),
                 ConfigJsonInt64(Row, "col_span", 1), RowCode(Row, "button_kind"),
                 ConfigJsonText(Row, "caption", ""), ConfigJsonInt64(Row, "product_id", 0),
                 ConfigJsonNumber(Row, "stock_multiplier", 1.0), RowCode(Row, "target_page"),
                 RowCode(Row, "function_code"), ConfigJsonText(Row, "button_color", "#EEF1F4"),
                 ConfigJsonText(Row, "text_color", ACTION_TEXT_COLOR),
                 ConfigJsonInt64(Row, "sort_order", static_cast<int64_t>(I) + 1),
                 ConfigJsonFlag(Row, "is_visible", true)});
            // The price is written by a separate update, and only when the row gives one, so the
            // insert itself never sets price_override.
            const TDbParam Price = OptionalPrice(Row);
            if (!Price.IsNull())
                ExecInCatalog(FStore, "UPDATE menu_buttons SET price_override=:p1 WHERE id=:p2;",
                              {Price, Id});
            // Gives every page a button names a menu_pages row titled with its code when none
            // exists. Its sort order is 10000 plus the row index, and it is never the default.
            ExecInCatalog(FStore,
                          "INSERT OR IGNORE INTO menu_pages (page_code, title, sort_order, "
                          "is_default) VALUES (:p1,:p2,:p3,0);",
                          {Page, Page, static_cast<int64_t>(10000 + I)});
        }
        // Runs once, after all rows are in place, over the whole legacy table.
        RunInTransaction(FStore, OpenPriceButtonsSql("menu_buttons"));
        // Clearing the canonical tables leaves no READY profile, so EnsureCanonicalMenuLayout
        // converts the new legacy rows instead of checking the old layout.
        RunInTransaction(FStore, "DELETE FROM menu_layout_buttons;");
        RunInTransaction(FStore, "DELETE FROM menu_layout_profiles;");
        RunInTransaction(FStore, "DELETE FROM menu_layout_migration_issues;");
        // Runs inside the same open transaction, so its own transaction check passes, and any
        // failure during conversion undoes the legacy import as well.
        EnsureCanonicalMenuLayout();
    });
}
