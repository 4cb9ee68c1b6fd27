// The layout editor: the button pages of the till's 16 by 10 grid arranged by touch. It works
// on an in-memory copy of one page, switches between pages in the same window and writes a
// page to the store only when it is saved. The rules of the grid live in uLayoutGrid.
#pragma once

#include "uCatalogueRecords.h"
#include "uLayoutGrid.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QColor;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class TStore;
class TLayoutGridHost;

class TfrmLayoutEditor : public QDialog {
public:
    TfrmLayoutEditor(TStore &AStore, const std::string &APageCode, const std::string &APageTitle);
    // Opens on the page given, nothing selected, nothing copied, no unsaved change.
    static std::unique_ptr<TfrmLayoutEditor>
    CreateEditor(TStore &AStore, const std::string &APageCode, const std::string &APageTitle);

    // The page as edited, its selection and the copied pattern.
    TLayoutPage &Page() { return FPage; }
    const std::string &PageCode() const { return FPageCode; }
    const std::string &PageTitle() const { return FPageTitle; }
    const TPosMenuPageInfoArray &PageList() const { return FPageList; }
    bool Dirty() const { return FDirty; }
    bool SavedAny() const { return FSavedAny; }
    bool PasteMode() const { return FPasteMode; }

    void LoadPageList();
    bool FindPageInfo(const std::string &APageCode, TPosMenuPageInfo &APageInfo) const;
    void SetComboToCurrentPage();
    void LoadPage(const std::string &APageCode);
    bool SaveCurrentPage();
    bool ConfirmPendingChanges(const std::string &ANextAction);
    void MarkDirty();
    void UpdateTitle();
    void UpdateSelectedLabel();
    void UpdateCommandState();
    void LayoutSidebarCommands();
    void RenderGrid();

    // Page changes with their refresh; true when something changed.
    bool MoveSelectedTo(const std::string &AZoneCode, int32_t ARow, int32_t ACol);
    bool ResizeSelectedTo(const std::string &AZoneCode, int32_t ARowSpan, int32_t AColSpan);
    bool SwapButtons(int32_t AFirstIndex, int32_t ASecondIndex);
    void SelectButton(int32_t AIndex);
    void ResetDragState();

    // The grid panel's pointer, in its own pixels.
    void GridHostMouseDown(int32_t X, int32_t Y, Qt::KeyboardModifiers AModifiers);
    void GridHostMouseMove(int32_t X, int32_t Y);
    void GridHostMouseUp();
    void GridHostPaint(QWidget *ASender);

    // Sidebar commands.
    void SaveClick();
    void PageComboChange();
    void AddClick();
    void DeleteClick();
    void CopyClick();
    void PasteClick();
    void EditTextClick();
    void ChangeColorClick();
    void ChangeTextColorClick();
    void MoveArrowClick(int32_t ATag);
    void PasteCopiedButtonsAt(const std::string &AZoneCode, int32_t ARow, int32_t ACol);

    // The new-button wizard.
    bool PromptForNewButton(TPosActionButton &AButton);
    bool BuildProductButton(TPosActionButton &AButton);
    bool BuildMiscItemButton(TPosActionButton &AButton);
    bool BuildMenuButton(TPosActionButton &AButton);
    bool BuildRegisterButton(TPosActionButton &AButton);
    bool BuildOtherFunctionButton(TPosActionButton &AButton);
    bool BuildModifierButton(TPosActionButton &AButton);
    void AppendButton(TPosActionButton AButton);

protected:
    void reject() override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void BuildInterface();
    QPushButton *AddSidebarButton(const QString &AName, const QString &ACaption, int32_t ATop);
    void FormResize();
    // Whether the window is wide enough for the commands beside the grid; else beneath it.
    bool CommandsBesideGrid(int32_t AWidth) const;
    bool FormCloseQuery();
    bool BuildFunctionButton(const TLayoutFunctionChoiceArray &AChoices, const char *ACaption,
                             const char *APrompt, const std::string &AZoneCode,
                             TPosActionButton &AButton);
    bool ChangeSelectedColors(bool ATextColor);
    void ShowBox(int AIcon, const std::string &AText);
    // The current cell size of the grid panel; false before it has one.
    bool Metrics(int32_t &ACellWidth, int32_t &ACellHeight) const;

    TStore &FStore;
    std::string FPageCode;
    std::string FPageTitle;
    TLayoutPage FPage;
    TPosMenuPageInfoArray FPageList;
    bool FDirty = false;
    bool FSavedAny = false;
    bool FLoadingPages = false;
    bool FPasteMode = false;
    bool FDragging = false;
    int32_t FDragButtonIndex = -1;
    int32_t FDragHoverButtonIndex = -1;
    std::string FDragZoneCode;
    int32_t FDragRow = 0;
    int32_t FDragCol = 0;
    bool FHasDragTarget = false;
    bool FResizing = false;
    bool FCommandsBeside = true;
    int32_t FResizeButtonIndex = -1;

    QWidget *pnlHeader = nullptr;
    QWidget *pnlWorkspace = nullptr;
    QScrollArea *pnlCanvas = nullptr;
    QWidget *pnlCanvasContent = nullptr;
    TLayoutGridHost *pnlGridHost = nullptr;
    QScrollArea *pnlSidebar = nullptr;
    QWidget *pnlSidebarContent = nullptr;
    QWidget *pnlBottom = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblPage = nullptr;
    QLabel *lblSelected = nullptr;
    QComboBox *cmbPage = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnPaste = nullptr;
    QPushButton *btnEditText = nullptr;
    QPushButton *btnChangeColor = nullptr;
    QPushButton *btnChangeTextColor = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnLeft = nullptr;
    QPushButton *btnRight = nullptr;
    QPushButton *btnClose = nullptr;
};

// The dialog set-up the editor's list picker and caption dialog share.
void ConfigureEditorDialog(QWidget *AForm, int32_t AWidth, int32_t AHeight);
// The wizard's list picker; false with AIndex -1 for no items or a cancel.
bool SelectItemFromList(const std::string &ACaption, const std::string &APrompt,
                        const std::vector<std::string> &AItems, int32_t &AIndex);
// The "Edit Button Text" dialog; true with the caption when saved.
bool EditButtonCaption(std::string &ACaption);
// A colour chosen from the touch swatches, starting from AColor; true when confirmed.
bool ChooseTouchColor(const std::string &ACaption, QColor &AColor);
// "#RRGGBB" of the colour as the toolkit resolves it.
std::string ColorToHtmlHex(const QColor &AColor);
