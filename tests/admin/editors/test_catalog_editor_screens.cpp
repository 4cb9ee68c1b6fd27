// The list and catalogue editors and their pickers offscreen, driven as a clerk would: taps
// on toggle and picker cells, the touch keyboard over a typed cell, the text still being typed
// when Save is pressed, the boxes each action answers with, and the entry procedures.
#include "uCatalogEditors.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uEditorDialogs.h"
#include "uEditorFormTest.h"
#include "uEditorPickers.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Fixture over the offscreen form harness. FForm is the shown grid editor, FDriver answers the
// modal windows that actions open, and FWorkRect is the work area that Grab sets.
class TCatalogEditorScreenTest : public TEditorFormTest<TfrmGridEditor> {
protected:
    template <typename TEditor, typename... TArgs> TfrmGridEditor &Open(TArgs &&...AArgs)
    {
        return Show(std::make_unique<TEditor>(Store(), nullptr, std::forward<TArgs>(AArgs)...));
    }
    TEditorGrid *Grid() { return FForm->Grid(); }
    QString Text(int ARow, int AColumn)
    {
        const QTableWidgetItem *Item = Grid()->item(ARow, AColumn);
        return Item ? Item->text() : QString("<none>");
    }
    // A tap on a cell as a finger gives it: press and release on the grid's viewport.
    void TapCell(int ARow, int AColumn)
    {
        // Scrolls first so that the cell's rectangle lies within the viewport; without this, a
        // cell out of view would be tapped at a point the viewport does not show.
        Grid()->scrollToItem(Grid()->item(ARow, AColumn));
        const QPointF Local = QRectF(Grid()->visualItemRect(Grid()->item(ARow, AColumn))).center();
        QWidget *Viewport = Grid()->viewport();
        const QPointF Global = Viewport->mapToGlobal(Local);
        QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Viewport, &Press);
        // The release carries Qt::NoButton as the held buttons, because no button is down after
        // it.
        QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Viewport, &Release);
    }
    // Types into the open cell editor, as a keyboard would, and leaves it open.
    void TypeIntoCell(int ARow, int AColumn, const QString &AText)
    {
        Grid()->setCurrentCell(ARow, AColumn);
        Grid()->editItem(Grid()->item(ARow, AColumn));
        // The editor is found through indexWidget at the current index, and setText leaves it
        // uncommitted, so the text is still being typed when Save is pressed.
        auto *Editor = qobject_cast<QLineEdit *>(Grid()->indexWidget(Grid()->currentIndex()));
        ASSERT_NE(Editor, nullptr);
        Editor->setText(AText);
    }
    void Grab(const std::string &AName)
    {
        // Screenshots are taken only when this environment variable names a folder; otherwise Grab
        // does nothing.
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (!Folder || !*Folder)
            return;
        for (const QRect &Work : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)}) {
            FWorkRect = Work;
            // Growing the form by one pixel and back makes it lay out again for the new FWorkRect,
            // and processEvents runs that layout before the grab. Each file is named after AName
            // and the width of the work area.
            FForm->resize(FForm->size() + QSize(1, 1));
            FForm->resize(FForm->size() - QSize(1, 1));
            QApplication::processEvents();
            FForm->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName + "-" +
                                                      std::to_string(Work.width()) + ".png"));
        }
    }
    static void GrabPicker(QWidget *APicker, const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            APicker->grab().save(
                QString::fromStdString(std::string(Folder) + "/" + AName + ".png"));
    }
    void AddModifier(int32_t AId, const char *AType, const char *AName, double APrice,
                     bool AActive = true)
    {
        // Each modifier's code is "M" followed by its id.
        Store().Sql().ExecSQL(
            MODIFIERS,
            "INSERT INTO modifiers (id, modifier_type, modifier_code, name, "
            "price_delta, sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p1,:p6);",
            {AId, AType, "M" + std::to_string(AId), AName, APrice, AActive});
    }
};

TEST_F(TCatalogEditorScreenTest, TheRefundReasonEditorTogglesTypesAndSavesWhatIsBeingTyped)
{
    Store().Sql().ExecSQL(CORE, "DELETE FROM refund_reasons;");
    Store().Core().SaveRefundReasons({{0, "Broken", true}});
    Open<TfrmRefundReasonEditor>();
    EXPECT_EQ(FForm->windowTitle(), "Refund Reasons");
    // The id column is kept but hidden in this editor.
    EXPECT_TRUE(Grid()->isColumnHidden(0));
    EXPECT_EQ(Grid()->horizontalHeaderItem(1)->text(), "Reason");
    for (const auto &[Name, Caption] : {std::pair{"btnSave", "Save Reasons"},
                                        {"btnAdd", "Add Reason"},
                                        {"btnDelete", "Delete Reason"},
                                        {"btnClose", "Close"}})
        EXPECT_EQ(FForm->findChild<QPushButton *>(Name)->text(), Caption);

    // Add rebuilds the grid, so it comes before the edits.
    Press("btnAdd");
    EXPECT_EQ(Grid()->currentRow(), 1);
    EXPECT_EQ(Grid()->currentColumn(), 1);

    // The Active cell flips with a tap and takes no typing.
    TapCell(0, 2);
    EXPECT_EQ(Text(0, 2), "");
    EXPECT_FALSE(Grid()->item(0, 2)->flags() & Qt::ItemIsEditable);

    // A first tap chooses a text cell; the next opens the keyboard over it.
    TapCell(0, 1);
    // The handler is queued before the tap because the keyboard opens modally inside that tap; the
    // driver runs the handler when the keyboard appears.
    FDriver.Queue([](QWidget *AKeyboard) {
        AKeyboard->findChild<QLineEdit *>("edtValue")->setText("Damaged");
        ClickCaption(AKeyboard, "Enter");
    });
    TapCell(0, 1);
    EXPECT_EQ(Text(0, 1), "Damaged");

    // Row 1 is the added row. Its text is left in the open editor and is stored trimmed when Save
    // is pressed.
    TypeIntoCell(1, 1, "  Wrong size ");
    EXPECT_EQ(PressForMessage("btnSave"), "Refund reasons saved.");
    EXPECT_TRUE(FForm->Modified());
    // "Damaged" is stored inactive because of the earlier tap, and the added row is stored active
    // as it was made.
    EXPECT_EQ(QueryRows(Store(), CORE,
                        "SELECT reason_text, is_active FROM refund_reasons ORDER BY sort_order;"),
              (std::vector<std::string>{"Damaged|0", "Wrong size|1"}));
    Grab("refund-reasons");
}

TEST_F(TCatalogEditorScreenTest, ADeleteIsAskedAndAnEmptyTextNamesItsRule)
{
    Store().Sql().ExecSQL(CORE, "DELETE FROM transfer_locations;");
    Store().Core().SaveTransferLocations({{0, "Bar", true}, {0, "Cellar", true}});
    Open<TfrmTransferLocationEditor>();
    // Add keeps the column the cursor was in.
    Grid()->setCurrentCell(0, 2);
    Press("btnAdd");
    EXPECT_EQ(Grid()->currentColumn(), 2);

    Grid()->setCurrentCell(0, 1);
    // Answering "No" keeps the row, as the next check shows.
    FDriver.Queue([](QWidget *ABox) { ClickCaption(ABox, "No"); });
    Press("btnDelete");
    EXPECT_EQ(Text(0, 1), "Bar");
    QString Question;
    // The question is read from the box's own label before it is answered.
    FDriver.Queue([&Question](QWidget *ABox) {
        Question = ABox->findChild<QLabel *>("qt_msgbox_label")->text();
        ClickCaption(ABox, "Yes");
    });
    Press("btnDelete");
    EXPECT_EQ(Question, "Delete this transfer location?");
    EXPECT_EQ(Text(0, 1), "Cellar");
    // A confirmed delete only changes the grid until the next save.
    EXPECT_FALSE(FForm->Modified());

    TypeIntoCell(0, 1, " ");
    EXPECT_EQ(PressForMessage("btnSave"), "Each transfer location must have a name.");
    // The refused save stored neither the empty name nor the delete, so both locations remain.
    EXPECT_EQ(QueryRows(Store(), CORE, "SELECT COUNT(*) FROM transfer_locations;")[0], "2");
}

TEST_F(TCatalogEditorScreenTest, TheLastMenuLevelIsKeptWithAWarning)
{
    Store().Sql().ExecSQL(CATALOG, "DELETE FROM menu_pages;");
    Store().Catalog().SaveMenuPages({{"DRINKS", "Drinks"}});
    Open<TfrmMenuLevelEditor>();
    // The page code column cannot be typed into.
    EXPECT_FALSE(Grid()->item(0, 0)->flags() & Qt::ItemIsEditable);
    Grid()->setCurrentCell(0, 1);
    // With a single level, Delete is answered with a message box and no question.
    EXPECT_EQ(PressForMessage("btnDelete"), "At least one menu level is required.");
    Press("btnAdd");
    EXPECT_EQ(Text(1, 0), "LEVEL03");
    // Add chose the new title, so one tap types into it.
    FDriver.Queue([](QWidget *AKeyboard) {
        AKeyboard->findChild<QLineEdit *>("edtValue")->setText("Snacks");
        ClickCaption(AKeyboard, "Enter");
    });
    TapCell(1, 1);
    EXPECT_EQ(Text(1, 1), "Snacks");
    EXPECT_EQ(PressForMessage("btnSave"), "Menu levels saved.");
    EXPECT_EQ(QueryRows(Store(), CATALOG, "SELECT title FROM menu_pages ORDER BY sort_order;"),
              (std::vector<std::string>{"Drinks", "Snacks"}));
    Grab("menu-levels");
}

TEST_F(TCatalogEditorScreenTest, PluCellsOpenTheirPickersAndTakeWhatIsChosen)
{
    Store().Sql().ExecSQL(CATALOG, "DELETE FROM products;");
    // B1 has no name and so is listed by its code. BAR is inactive and is listed with a marker; it
    // has id 5, which the save stores.
    Store().Sql().ExecSQL(CATALOG, "INSERT INTO product_departments (id, dept_code, dept_name, "
                                   "page_code, sort_order, is_active) VALUES "
                                   "(4,'B1','','PB1',1,1),(5,'BAR','Bar','PBAR',2,0);");
    Store().Sql().ExecSQL(CATALOG, "INSERT INTO sales_departments (id, department_code, "
                                   "department_name, sort_order) VALUES (8,'KIT','Kitchen',1);");
    AddModifier(4, "ADDON", "Extra shot", 0.5);
    AddModifier(9, "ADDON", "Free side", 0.0, false);
    Open<TfrmPluEditor>();
    Press("btnAdd");
    EXPECT_EQ(Text(0, 1), "NEW002");
    EXPECT_EQ(Text(0, 3), "Unassigned");
    // Column 10 takes no typing.
    EXPECT_FALSE(Grid()->item(0, 10)->flags() & Qt::ItemIsEditable);

    QStringList Groups;
    FDriver.Queue([&Groups](QWidget *APicker) {
        auto *Combo = APicker->findChild<QComboBox *>("cbChoice");
        for (int Index = 0; Index < Combo->count(); ++Index)
            Groups << Combo->itemText(Index);
        // Index 2 is "Bar (inactive)", since "Unassigned" is listed first.
        Combo->setCurrentIndex(2);
        GrabPicker(APicker, "group-picker");
        ClickCaption(APicker, "Select");
    });
    TapCell(0, 3);
    EXPECT_EQ(Groups, (QStringList{"Unassigned", "B1", "Bar (inactive)"}));
    EXPECT_EQ(Text(0, 3), "Bar (inactive)");

    // The department picker finds the department by code when there is no id.
    QString Preselected;
    FDriver.Queue([&Preselected](QWidget *APicker) {
        Preselected = APicker->findChild<QComboBox *>("cbChoice")->currentText();
        ClickCaption(APicker, "Select");
    });
    int32_t Id = 0;
    std::string Code;
    std::string Name;
    // Called directly with no id and a lower-case code, so the department is matched by code
    // regardless of case and its id and name are handed back.
    EXPECT_TRUE(TEditorPickers(Store()).SelectSalesDepartment(0, "kit", Id, Code, Name));
    EXPECT_EQ(Preselected, "Kitchen [KIT]");
    EXPECT_EQ(Id, 8);
    EXPECT_EQ(Name, "Kitchen");

    QStringList Rows;
    FDriver.Queue([&Rows](QWidget *APicker) {
        for (QLabel *Label : APicker->findChildren<QLabel *>())
            if (Label->objectName().startsWith("lblModifier"))
                Rows << Label->text();
        // Only modifier 4 is ticked, so the cell and the stored list become "4".
        APicker->findChild<QCheckBox *>("chkModifier4")->setChecked(true);
        GrabPicker(APicker, "modifier-picker");
        ClickCaption(APicker, "Save");
    });
    TapCell(0, 7);
    // Each row shows the id, the name and the price; a positive price has a "+", a zero price has
    // none, and an inactive modifier is marked.
    EXPECT_EQ(Rows,
              (QStringList{QString::fromStdString("4   Extra shot   +" + Money(Amount(0.5), "GBP")),
                           QString::fromStdString("9   Free side   " + Money(Currency(), "GBP") +
                                                  "   (inactive)")}));
    EXPECT_EQ(Text(0, 7), "4");

    QString Nothing;
    // No option menus exist, so the tap answers with a message box and no picker opens.
    FDriver.QueueMessageBox(&Nothing);
    TapCell(0, 8);
    EXPECT_EQ(Nothing, "Add option menus before assigning them to PLUs.");

    EXPECT_EQ(PressForMessage("btnSave"), "PLUs saved.");
    EXPECT_EQ(
        QueryRows(Store(), CATALOG, "SELECT plu_code, department_id, modifier_ids FROM products;"),
        (std::vector<std::string>{"NEW002|5|4"}));
    Grab("plus");
}

TEST_F(TCatalogEditorScreenTest, OptionMenusPickTheirItemsFromACheckList)
{
    Open<TfrmOptionMenuEditor>();
    Press("btnAdd");
    QString Nothing;
    FDriver.QueueMessageBox(&Nothing);
    TapCell(0, 3);
    // With no option items the cell stays empty.
    EXPECT_EQ(Nothing, "Add option items before assigning them to an option menu.");
    EXPECT_EQ(Text(0, 3), "");

    AddModifier(5, "OPTION_ITEM", "Chips", 0.0);
    AddModifier(7, "OPTION_ITEM", "Salad", 0.0, false);
    QStringList Items;
    FDriver.Queue([&Items](QWidget *APicker) {
        auto *List = APicker->findChild<QListWidget *>("lstChoices");
        for (int Index = 0; Index < List->count(); ++Index)
            Items << List->item(Index)->text();
        // Item 1 is Salad (id 7), listed with its inactive marker.
        List->item(1)->setCheckState(Qt::Checked);
        GrabPicker(APicker, "option-item-picker");
        ClickCaption(APicker, "Save");
    });
    TapCell(0, 3);
    EXPECT_EQ(Items, (QStringList{"5  Chips", "7  Salad (inactive)"}));
    EXPECT_EQ(Text(0, 3), "7");
    EXPECT_EQ(PressForMessage("btnSave"), "Option menus saved.");
    EXPECT_EQ(QueryRows(Store(), MODIFIERS, "SELECT menu_code, option_item_ids FROM option_menus;"),
              (std::vector<std::string>{"OM002|7"}));
    Grab("option-menus");
}

TEST_F(TCatalogEditorScreenTest, TheModifierEditorShowsItsKindInEveryText)
{
    AddModifier(3, "ADDON", "Shot", 0.5);
    // The kind, its label and its code prefix are passed to the editor and appear in the title,
    // headers, buttons, new codes and the save message.
    Open<TfrmModifierEditor>(MODIFIER_TYPE_OPTION_ITEM, "Option Item", "OPT");
    EXPECT_EQ(FForm->windowTitle(), "Edit Option Items");
    // Unlike in the refund reason editor, the id column is shown here.
    EXPECT_FALSE(Grid()->isColumnHidden(0));
    EXPECT_EQ(Grid()->horizontalHeaderItem(1)->text(), "Option Item Code");
    EXPECT_EQ(FForm->findChild<QPushButton *>("btnAdd")->text(), "Add Option Item");
    Press("btnAdd");
    EXPECT_EQ(Text(0, 1), "OPT002");
    TapCell(0, 4);
    const QString Toggled = Text(0, 4);
    // Two taps on column 4 give different texts, so each tap flips the cell.
    TapCell(0, 4);
    EXPECT_NE(Text(0, 4), Toggled);
    TapCell(0, 11);
    EXPECT_EQ(Text(0, 11), "No");
    EXPECT_EQ(PressForMessage("btnSave"), "Option Items saved.");
    Grab("option-items");
}

TEST_F(TCatalogEditorScreenTest, EntryProceduresReportOnlyACompletedSave)
{
    const TPrinterConnections Printers = SandboxPrinters();
    const TSumUpTransportFactory NoCardReader;
    const TEditorDialogs Editors(Store(), Printers, NoCardReader);
    // Each entry procedure is opened in turn; its editor gets an Add and is then closed unsaved,
    // which must be reported as false.
    for (bool (TEditorDialogs::*Edit)() const :
         {&TEditorDialogs::EditRefundReasons, &TEditorDialogs::EditOrderLocations,
          &TEditorDialogs::EditTransferLocations, &TEditorDialogs::EditMenuLevels,
          &TEditorDialogs::EditPLUs, &TEditorDialogs::EditAddons, &TEditorDialogs::EditOptionItems,
          &TEditorDialogs::EditOptionMenus}) {
        FDriver.Queue([](QWidget *AEditor) {
            ClickWidget(AEditor->findChild<QPushButton *>("btnAdd"));
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
        EXPECT_FALSE((Editors.*Edit)());
    }
    QString Saved;
    FDriver.Queue([this, &Saved](QWidget *AEditor) {
        // The save's message box opens inside the click, so its handler is queued before Save is
        // clicked.
        FDriver.QueueMessageBox(&Saved);
        ClickWidget(AEditor->findChild<QPushButton *>("btnSave"));
        ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
    });
    // A completed save before closing makes the entry procedure report true.
    EXPECT_TRUE(Editors.EditOrderLocations());
    EXPECT_EQ(Saved, "Order locations saved.");
}

} // namespace
