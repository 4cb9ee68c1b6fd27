// The layout editor's window, its pages and the grid panel: loading, saving, the unsaved-changes
// question, the title, the summary, the enabled commands, sizing, painting and the pointer.
#include "uLayoutEditor.h"

#include "uCaptionFit.h"
#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uKineticScroll.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// The editor's own palette: the window and canvas background, the sidebar, a free grid cell, and
// the outline used for selection, drop targets and the resize handle.
const QColor BACKGROUND(0x12, 0x17, 0x1F);
const QColor SIDEBAR(0x16, 0x1B, 0x25);
const QColor FREE_CELL(0x1D, 0x23, 0x30);
const QColor MARK(0x15, 0x95, 0xF8);
// Given as a TColor, so it goes through ColorFromTColor like any colour read from a button, and is
// used only when the button's own colour text gives none.
constexpr TColor DEFAULT_BUTTON_COLOR = 0x402E26; // #262E40, red in the lowest byte
constexpr TColor DEFAULT_TEXT_COLOR = 0xFFFFFF;

// The form opens at FORM_WIDTH x FORM_HEIGHT, centred on its monitor's work area, and may shrink
// to the minimum; the same four numbers are passed to InstallResponsiveFormFit.
constexpr int32_t FORM_WIDTH = 1580;
constexpr int32_t FORM_HEIGHT = 940;
constexpr int32_t FORM_MIN_WIDTH = 320;
constexpr int32_t FORM_MIN_HEIGHT = 240;
// The header is always HEADER_HEIGHT tall; the footer of FOOTER_HEIGHT exists only while the
// commands sit beside the grid, otherwise Close moves into the header.
constexpr int32_t HEADER_HEIGHT = 64;
constexpr int32_t FOOTER_HEIGHT = 76;
// Inset of the sidebar commands; AddSidebarButton's first width of 360 - 2 * 16 = 328 matches the
// 328 given to lblPage and cmbPage.
constexpr int32_t SIDEBAR_MARGIN = 16;
// Height of every command button and of the page combo, in both layouts.
constexpr int32_t TOUCH_SIZE = 48;
// Between the commands beside the grid, and beneath it.
constexpr int32_t SIDE_GAP = 6;
// The strip beneath the grid is 2 * 12 + 3 * (48 + 8) - 8 = 184 pixels tall, unless the workspace
// is shorter.
constexpr int32_t BENEATH_GAP = 8;
constexpr int32_t BENEATH_MARGIN = 12;
constexpr int32_t BENEATH_ROWS = 3;
// Height of the selection summary when the commands are beside the grid; beneath it takes two
// button rows and a gap, 2 * 48 + 8 = 104.
constexpr int32_t SIDE_SUMMARY_HEIGHT = 80;
// Narrower than this a command's caption no longer reads at a finger's size.
constexpr int32_t MIN_COMMAND_WIDTH = 150;
// Starting size of each command's caption; LayoutSidebarCommands shrinks it per button to fit the
// column.
constexpr int COMMAND_POINT_SIZE = 10;
// A cell narrower than this cannot show the sale screen's captions whole ("SUBTOTAL"), so
// the commands go beneath the grid rather than beside it.
constexpr int32_t CAPTION_CELL_WIDTH = 64;
// The grid stretches its cells to the canvas before it scrolls, but not below this.
constexpr int32_t STRETCHED_MIN_CELL = 24;

// TColor keeps red in the lowest byte, green next and blue third: 0x402E26 gives red 0x26, green
// 0x2E, blue 0x40.
QColor ColorFromTColor(TColor AColor)
{
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

// Takes width and height from TGridRect's own Width() and Height(), so the QRect covers the same
// area whatever way TGridRect stores its edges.
QRect ToQRect(const TGridRect &ARect)
{
    return QRect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
}

// Captions may hold CR LF pairs; turning each into one "\n" makes Qt draw a single line break,
// while a lone "\r" is left as it is.
QString DisplayText(const std::string &AText)
{
    return QString::fromStdString(AText).replace("\r\n", "\n");
}

// Header and footer panels get black with white text, apart from the editor's dark background.
void FillBlack(QWidget *AWidget)
{
    SetTouchDialogColors(AWidget, Qt::black, Qt::white);
}

} // namespace

// The grid panel: painted and pressed through the editor.
class TLayoutGridHost : public QWidget {
public:
    // Holds no state of its own; everything it paints or does on a press is decided by the editor
    // it points to.
    TLayoutGridHost(QWidget *AParent, TfrmLayoutEditor *AEditor)
        : QWidget(AParent), FEditor(AEditor)
    {
        setObjectName("pnlGridHost");
    }

protected:
    // The editor draws the whole panel; with WA_OpaquePaintEvent set, Qt does not clear it first.
    void paintEvent(QPaintEvent *) override { FEditor->GridHostPaint(this); }
    // Only the left button starts a selection, drag or resize; Ctrl or Shift in the modifiers turn
    // a press into a toggle.
    void mousePressEvent(QMouseEvent *AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton)
            FEditor->GridHostMouseDown(AEvent->position().x(), AEvent->position().y(),
                                       AEvent->modifiers());
    }
    // Forwarded whatever button is down; without mouse tracking Qt delivers this only while a
    // button is held, which is when a drag or resize can be in progress.
    void mouseMoveEvent(QMouseEvent *AEvent) override
    {
        FEditor->GridHostMouseMove(AEvent->position().x(), AEvent->position().y());
    }
    // Only the left button's release ends a drag or resize, matching the press that began it.
    void mouseReleaseEvent(QMouseEvent *AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton)
            FEditor->GridHostMouseUp();
    }

private:
    // Not owned: the editor owns this panel through the widget tree and outlives it.
    TfrmLayoutEditor *FEditor;
};

// The order matters: the drag fields are cleared first, the widgets must exist before LoadPageList
// fills cmbPage, and LoadPage needs the page list to find the title and select the combo entry.
TfrmLayoutEditor::TfrmLayoutEditor(TStore &AStore, const std::string &APageCode,
                                   const std::string &APageTitle)
    : QDialog(nullptr), FStore(AStore), FPageCode(APageCode), FPageTitle(APageTitle)
{
    setObjectName("frmLayoutEditor");
    ResetDragState();
    BuildInterface();
    LoadPageList();
    LoadPage(APageCode);
}

// Returns a separately owned editor built by the constructor above; the caller decides when it is
// shown and destroyed.
std::unique_ptr<TfrmLayoutEditor> TfrmLayoutEditor::CreateEditor(TStore &AStore,
                                                                 const std::string &APageCode,
                                                                 const std::string &APageTitle)
{
    return std::make_unique<TfrmLayoutEditor>(AStore, APageCode, APageTitle);
}

// Kept as a named entry point for the other editor dialogs; it only passes its arguments to
// ConfigureResponsiveDialog.
void ConfigureEditorDialog(QWidget *AForm, int32_t AWidth, int32_t AHeight)
{
    ConfigureResponsiveDialog(AForm, AWidth, AHeight);
}

// The geometry given here is only a starting place for a 360-wide sidebar; LayoutSidebarCommands
// later sets every button's place, width and font. autoDefault off keeps Enter in the dialog from
// pressing whichever button has focus.
QPushButton *TfrmLayoutEditor::AddSidebarButton(const QString &AName, const QString &ACaption,
                                                int32_t ATop)
{
    auto *Button = new QPushButton(ACaption, pnlSidebarContent);
    Button->setObjectName(AName);
    Button->setGeometry(SIDEBAR_MARGIN, ATop, 360 - 2 * SIDEBAR_MARGIN, TOUCH_SIZE);
    Button->setFont(TouchDialogFont("Segoe UI", COMMAND_POINT_SIZE));
    Button->setAutoDefault(false);
    return Button;
}

void TfrmLayoutEditor::BuildInterface()
{
    setWindowTitle("Layout Editor");
    SetTouchDialogColors(this, BACKGROUND, Qt::white);
    setFont(TouchDialogFont("Segoe UI", 0));
    setSizeGripEnabled(true);
    // The form is centred in the work area: on a 1920 x 1040 area it goes to (1920 - 1580) / 2 =
    // 170 across and (1040 - 940) / 2 = 50 down.
    const QRect Work = MonitorOfWidget(this).WorkRect;
    resize(FORM_WIDTH, FORM_HEIGHT);
    setMinimumSize(FORM_MIN_WIDTH, FORM_MIN_HEIGHT);
    move(Work.left() + (Work.width() - FORM_WIDTH) / 2,
         Work.top() + (Work.height() - FORM_HEIGHT) / 2);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName("pnlHeader");
    FillBlack(pnlHeader);
    lblTitle = new QLabel(pnlHeader);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setFont(TouchDialogFont("Segoe UI Semibold", 15));
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTouchDialogColors(lblTitle, Qt::black, Qt::white);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName("pnlBottom");
    FillBlack(pnlBottom);
    btnClose = new QPushButton("Close", pnlBottom);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(18, 14, 150, 48);
    btnClose->setFont(TouchDialogFont("Segoe UI", 10));
    btnClose->setAutoDefault(false);

    pnlWorkspace = new QWidget(this);
    pnlWorkspace->setObjectName("pnlWorkspace");
    SetTouchDialogColors(pnlWorkspace, BACKGROUND, Qt::white);

    // widgetResizable is off because RenderGrid sets the content's size itself; a content larger
    // than the viewport is what makes the canvas scroll.
    pnlCanvas = new QScrollArea(pnlWorkspace);
    pnlCanvas->setObjectName("pnlCanvas");
    pnlCanvas->setFrameShape(QFrame::NoFrame);
    pnlCanvas->setWidgetResizable(false);
    // A drag on the grid moves buttons.
    KeepScrollingByBarsOnly(pnlCanvas);
    SetTouchDialogColors(pnlCanvas, BACKGROUND, Qt::white);
    pnlCanvasContent = new QWidget;
    pnlCanvasContent->setObjectName("pnlCanvasContent");
    SetTouchDialogColors(pnlCanvasContent, BACKGROUND, Qt::white);
    // The grid host is placed inside the content by RenderGrid; it is marked opaque because
    // GridHostPaint fills its whole rectangle before drawing anything else.
    pnlGridHost = new TLayoutGridHost(pnlCanvasContent, this);
    pnlGridHost->setAttribute(Qt::WA_OpaquePaintEvent);
    pnlCanvas->setWidget(pnlCanvasContent);

    // The sidebar never scrolls sideways: LayoutSidebarCommands fits its columns to the width and,
    // when they would be too narrow, falls back to one column that scrolls down.
    pnlSidebar = new QScrollArea(pnlWorkspace);
    pnlSidebar->setObjectName("pnlSidebar");
    pnlSidebar->setFrameShape(QFrame::NoFrame);
    pnlSidebar->setWidgetResizable(false);
    pnlSidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetTouchDialogColors(pnlSidebar, SIDEBAR, Qt::white);
    pnlSidebarContent = new QWidget;
    pnlSidebarContent->setObjectName("pnlSidebarContent");
    SetTouchDialogColors(pnlSidebarContent, SIDEBAR, Qt::white);
    pnlSidebar->setWidget(pnlSidebarContent);

    lblPage = new QLabel("Screen Layout (16 x 10)", pnlSidebarContent);
    lblPage->setObjectName("lblPage");
    lblPage->setFont(TouchDialogFont("Segoe UI Semibold", 10));
    lblPage->setGeometry(SIDEBAR_MARGIN, 18, 328, 20);
    cmbPage = new QComboBox(pnlSidebarContent);
    cmbPage->setObjectName("cmbPage");
    cmbPage->setGeometry(SIDEBAR_MARGIN, 42, 328, TOUCH_SIZE);
    cmbPage->setFont(TouchDialogFont("Segoe UI", 10));
    // These tops step by 56, one TOUCH_SIZE and an 8-pixel gap, and only hold until the first
    // LayoutSidebarCommands.
    btnSave = AddSidebarButton("btnSave", "Save This Screen", 104);
    btnAdd = AddSidebarButton("btnAdd", "Add New Button", 160);
    btnDelete = AddSidebarButton("btnDelete", "Delete Selected Button", 216);
    btnCopy = AddSidebarButton("btnCopy", "Copy Selected Buttons", 272);
    btnPaste = AddSidebarButton("btnPaste", "Paste Copied Buttons", 328);
    btnEditText = AddSidebarButton("btnEditText", "Edit Button Text", 384);
    btnChangeColor = AddSidebarButton("btnChangeColor", "Change Button Color", 440);
    btnChangeTextColor = AddSidebarButton("btnChangeTextColor", "Change Text Color", 496);
    lblSelected = new QLabel(pnlSidebarContent);
    lblSelected->setObjectName("lblSelected");
    lblSelected->setWordWrap(true);
    lblSelected->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSelected->setFont(TouchDialogFont("Segoe UI Semibold", 10));
    lblSelected->setGeometry(SIDEBAR_MARGIN, 558, 328, 106);
    btnUp = AddSidebarButton("btnUp", "Move Up", 678);
    // Left and Right start on the same top because they share one row, and later one block,
    // between Up and Down.
    btnLeft = AddSidebarButton("btnLeft", "Move Left", 734);
    btnRight = AddSidebarButton("btnRight", "Move Right", 734);
    btnDown = AddSidebarButton("btnDown", "Move Down", 790);

    // Clearing and filling the combo also fires this signal; PageComboChange ignores it while
    // FLoadingPages is set.
    connect(cmbPage, &QComboBox::currentIndexChanged, this, [this] { PageComboChange(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(btnPaste, &QPushButton::clicked, this, [this] { PasteClick(); });
    connect(btnEditText, &QPushButton::clicked, this, [this] { EditTextClick(); });
    connect(btnChangeColor, &QPushButton::clicked, this, [this] { ChangeColorClick(); });
    connect(btnChangeTextColor, &QPushButton::clicked, this, [this] { ChangeTextColorClick(); });
    // MoveArrowClick takes 1 for up, 2 for left, 3 for right and 4 for down.
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveArrowClick(1); });
    connect(btnLeft, &QPushButton::clicked, this, [this] { MoveArrowClick(2); });
    connect(btnRight, &QPushButton::clicked, this, [this] { MoveArrowClick(3); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveArrowClick(4); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    // The first FormResize lays everything out before the dialog is shown, so the controls never
    // sit at their starting places on screen.
    InstallResponsiveFormFit(this, FORM_WIDTH, FORM_HEIGHT, FORM_MIN_WIDTH, FORM_MIN_HEIGHT, true);
    FormResize();
}

// Each resize redoes the whole layout: whether the commands sit beside the grid, the panels, the
// command columns and the grid's size.
void TfrmLayoutEditor::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    FormResize();
}

// Laid out again on show, when the window has the size it will really open with.
void TfrmLayoutEditor::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    FormResize();
}

void TfrmLayoutEditor::FormResize()
{
    // Returns until BuildInterface has created the workspace, since a resize can arrive before the
    // panels exist.
    if (!pnlWorkspace)
        return;
    const int32_t Width = width();
    const int32_t Height = height();
    // Decided from the width alone on every resize, so narrowing the window can move the commands
    // beneath the grid and widening it moves them back.
    FCommandsBeside = CommandsBesideGrid(Width);
    pnlHeader->setGeometry(0, 0, Width, HEADER_HEIGHT);
    int32_t WorkspaceHeight = 0;
    if (FCommandsBeside) {
        lblTitle->setGeometry(18, 0, std::max(0, Width - 36), HEADER_HEIGHT);
        pnlBottom->setGeometry(0, std::max(0, Height - FOOTER_HEIGHT), Width, FOOTER_HEIGHT);
        WorkspaceHeight = std::max(0, Height - HEADER_HEIGHT - FOOTER_HEIGHT);
    } else {
        // The grid needs the height more than the footer does: Close goes up to the header.
        const int32_t CloseWidth = btnClose->width() + 2 * btnClose->x();
        lblTitle->setGeometry(18, 0, std::max(0, Width - 36 - CloseWidth), HEADER_HEIGHT);
        pnlBottom->setGeometry(std::max(0, Width - CloseWidth), 0, CloseWidth, HEADER_HEIGHT);
        WorkspaceHeight = std::max(0, Height - HEADER_HEIGHT);
    }
    // Centres Close in whichever panel now holds it: (76 - 48) / 2 = 14 in the footer, (64 - 48) /
    // 2 = 8 in the header.
    btnClose->move(btnClose->x(), (pnlBottom->height() - btnClose->height()) / 2);
    pnlWorkspace->setGeometry(0, pnlHeader->height(), Width, WorkspaceHeight);
    // Qt's logical pixels are already 96-DPI units.
    const int32_t SidebarWidth = SidebarWidthFor(Width, 1.0);
    if (FCommandsBeside) {
        pnlSidebar->setGeometry(Width - SidebarWidth, 0, SidebarWidth, WorkspaceHeight);
        pnlCanvas->setGeometry(0, 0, std::max(0, Width - SidebarWidth), WorkspaceHeight);
    } else {
        // The strip beneath takes 184 pixels, or the whole workspace if that is less, so the
        // canvas height never goes below zero.
        const int32_t Beneath =
            std::min(WorkspaceHeight,
                     2 * BENEATH_MARGIN + BENEATH_ROWS * (TOUCH_SIZE + BENEATH_GAP) - BENEATH_GAP);
        pnlCanvas->setGeometry(0, 0, Width, WorkspaceHeight - Beneath);
        pnlSidebar->setGeometry(0, WorkspaceHeight - Beneath, Width, Beneath);
    }
    // Commands first, then the grid, which reads the canvas's viewport size that the lines above
    // have just set.
    LayoutSidebarCommands();
    RenderGrid();
}

// Works out the cell width the grid would get on the canvas left beside the sidebar, with a fixed
// height of GRID_ROWS * 128 rather than the real one, so the choice depends on the window's width
// only; the commands stay beside only when the metrics succeed and each cell is at least
// CAPTION_CELL_WIDTH wide.
bool TfrmLayoutEditor::CommandsBesideGrid(int32_t AWidth) const
{
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    const int32_t Canvas = AWidth - SidebarWidthFor(AWidth, 1.0);
    return CalculateGridMetrics(Canvas - 2 * GRID_MARGIN, GRID_ROWS * CAPTION_CELL_WIDTH * 2,
                                CellWidth, CellHeight) &&
           CellWidth >= CAPTION_CELL_WIDTH;
}

// Flows the command blocks into as many columns as the sidebar's height needs, then sizes each
// control to its column and shrinks captions that do not fit.
void TfrmLayoutEditor::LayoutSidebarCommands()
{
    // Also reached from FormResize, which needs every one of these widgets to exist.
    if (!pnlSidebar || !btnLeft || !btnRight)
        return;
    const bool Beside = FCommandsBeside;
    const int32_t Margin = Beside ? SIDEBAR_MARGIN : BENEATH_MARGIN;
    const int32_t Gap = Beside ? SIDE_GAP : BENEATH_GAP;
    // The summary is 80 tall beside the grid and 104 beneath it, where it spans two button rows.
    const int32_t SummaryHeight = Beside ? SIDE_SUMMARY_HEIGHT : 2 * TOUCH_SIZE + Gap;
    // The commands in their order, each a block of rows kept together.
    struct TBlock {
        std::vector<QWidget *> Controls;
        int32_t Height;
        int32_t Column = 0;
        int32_t Top = 0;
    };
    // The page label and combo form one block: a 20-pixel label, a 4-pixel gap and the 48-pixel
    // combo, 72 in all, matching the rows set below.
    std::vector<TBlock> Blocks = {{{lblPage, cmbPage}, 20 + 4 + TOUCH_SIZE}};
    for (QWidget *Button :
         std::initializer_list<QWidget *>{btnSave, btnAdd, btnDelete, btnCopy, btnPaste,
                                          btnEditText, btnChangeColor, btnChangeTextColor})
        Blocks.push_back({{Button}, TOUCH_SIZE});
    Blocks.push_back({{lblSelected}, SummaryHeight});
    Blocks.push_back({{btnUp}, TOUCH_SIZE});
    Blocks.push_back({{btnLeft, btnRight}, TOUCH_SIZE});
    Blocks.push_back({{btnDown}, TOUCH_SIZE});

    // Down one column while there is room, then the next one across.
    const auto Flow = [&Blocks, Margin, Gap](int32_t AHeight) {
        int32_t Column = 0;
        int32_t Top = Margin;
        for (TBlock &Block : Blocks) {
            if (Top > Margin && Top + Block.Height > AHeight - Margin) {
                ++Column;
                Top = Margin;
            }
            Block.Column = Column;
            Block.Top = Top;
            Top += Block.Height + Gap;
        }
        return Column + 1;
    };
    // Only needed when one scrolling column is used: the vertical bar's width is taken from the
    // content so the bar does not cover the buttons.
    const int32_t BarWidth = pnlSidebar->verticalScrollBar()->sizeHint().width();
    int32_t ClientWidth = pnlSidebar->width();
    int32_t Columns = Flow(pnlSidebar->height());
    // For a 1000-wide sidebar with three columns beneath the grid: (1000 - 24 - 16) / 3 = 320
    // each.
    int32_t ColumnWidth = (ClientWidth - 2 * Margin - (Columns - 1) * Gap) / Columns;
    int32_t ContentHeight = pnlSidebar->height();
    // Below MIN_COMMAND_WIDTH captions get too small, so several narrow columns give way to one
    // column that scrolls.
    if (Columns > 1 && ColumnWidth < MIN_COMMAND_WIDTH) {
        // Too narrow for columns: one column that scrolls.
        Columns = Flow(std::numeric_limits<int32_t>::max() / 2);
        // The content reaches the bottom of the last block plus a margin, which the scroll area
        // then scrolls through.
        ContentHeight = Blocks.back().Top + Blocks.back().Height + Margin;
        if (ContentHeight > pnlSidebar->height())
            ClientWidth -= BarWidth;
        ColumnWidth = ClientWidth - 2 * Margin;
    }
    // Negative sizes from a very small window are clamped to zero before being applied.
    pnlSidebarContent->resize(std::max(0, ClientWidth), std::max(0, ContentHeight));
    ColumnWidth = std::max(0, ColumnWidth);

    const QFont Base = TouchDialogFont("Segoe UI", COMMAND_POINT_SIZE);
    for (const TBlock &Block : Blocks) {
        const int32_t Left = Margin + Block.Column * (ColumnWidth + Gap);
        // The page block is placed by its own rows, label above combo, rather than one height
        // shared by all its controls.
        if (Block.Controls.front() == lblPage) {
            lblPage->setGeometry(Left, Block.Top, ColumnWidth, 20);
            cmbPage->setGeometry(Left, Block.Top + 24, ColumnWidth, TOUCH_SIZE);
            continue;
        }
        const int32_t Count = static_cast<int32_t>(Block.Controls.size());
        // Left and Right share a row as they always have.
        const int32_t Each =
            Count > 1 ? ArrowButtonWidthFor(ColumnWidth + 2 * SIDEBAR_MARGIN, 1.0) : ColumnWidth;
        for (int32_t Index = 0; Index < Count; ++Index) {
            QWidget *Control = Block.Controls[static_cast<size_t>(Index)];
            Control->setGeometry(Left + Index * (ColumnWidth - Each), Block.Top, Each,
                                 Block.Height);
            // A caption too long for a narrow column is set smaller rather than cut.
            if (auto *Button = qobject_cast<QPushButton *>(Control)) {
                // Leaves 12 pixels for the button's padding; a non-positive result means no size
                // fits, and the smallest caption size is used.
                const int Size = LinePointSizeToFit(Base, Button->text(), Each - 12);
                QFont Font = Base;
                Font.setPointSize(Size > 0 ? Size : MIN_CAPTION_POINT_SIZE);
                Button->setFont(Font);
            }
        }
    }
}

// Places the grid host in the canvas, stretches the cells when square ones would be too small, and
// makes the content larger than the viewport when the grid must scroll.
void TfrmLayoutEditor::RenderGrid()
{
    if (!pnlCanvas || !pnlGridHost)
        return;
    // A panel larger than the canvas makes it scroll; a scroll bar takes its room from the
    // other direction, so the panel is laid out again in what is left.
    const QSize Full = pnlCanvas->maximumViewportSize();
    int32_t Width = Full.width();
    int32_t Height = Full.height();
    // Square cells with a floor of 1 are tried first and kept when each cell is at least
    // GRID_MIN_CELL.
    const auto Place = [](int32_t AWidth, int32_t AHeight) {
        TGridHostPlacement Square = LayoutGridHost(AWidth, AHeight, 1);
        if (Square.Cell >= GRID_MIN_CELL)
            return Square;
        // Cells too small as squares take the canvas's own shape first.
        TGridHostPlacement Stretched = LayoutGridHost(AWidth, AHeight, STRETCHED_MIN_CELL);
        // The stretched cells take the canvas's own proportions, each side held to at least
        // STRETCHED_MIN_CELL, and the panel is sized from them with the gaps and outer margins.
        int32_t CellWidth = 0;
        int32_t CellHeight = 0;
        CalculateGridMetrics(AWidth - 2 * GRID_MARGIN, AHeight - 2 * GRID_MARGIN, CellWidth,
                             CellHeight);
        CellWidth = std::max(CellWidth, STRETCHED_MIN_CELL);
        CellHeight = std::max(CellHeight, STRETCHED_MIN_CELL);
        Stretched.Width =
            GRID_SCREEN_COLS * CellWidth + (GRID_SCREEN_COLS - 1) * GRID_GAP + 2 * GRID_MARGIN;
        Stretched.Height = GRID_ROWS * CellHeight + (GRID_ROWS - 1) * GRID_GAP + 2 * GRID_MARGIN;
        // Centred when the canvas has room, otherwise pinned at GRID_MARGIN from the top-left so
        // the scrolled content starts at the grid's edge.
        Stretched.Left = std::max(GRID_MARGIN, (AWidth - Stretched.Width) / 2);
        Stretched.Top = std::max(GRID_MARGIN, (AHeight - Stretched.Height) / 2);
        return Stretched;
    };
    TGridHostPlacement Placement = Place(Width, Height);
    const int32_t BarExtent = pnlCanvas->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A panel too wide brings a horizontal bar, which takes height; one too tall brings a vertical
    // bar, which takes width. The grid is placed once more in what is left, and only once.
    const bool Across = Placement.Left + Placement.Width + GRID_MARGIN > Width;
    const bool Down = Placement.Top + Placement.Height + GRID_MARGIN > Height;
    if (Across || Down) {
        Width -= Down ? BarExtent : 0;
        Height -= Across ? BarExtent : 0;
        Placement = Place(Width, Height);
    }
    pnlGridHost->setGeometry(Placement.Left, Placement.Top, Placement.Width, Placement.Height);
    // The content is at least the viewport's size, so the grid host fills the background, and
    // grows past it by the grid's far edge plus a margin when the grid does not fit.
    pnlCanvasContent->resize(std::max(Width, Placement.Left + Placement.Width + GRID_MARGIN),
                             std::max(Height, Placement.Top + Placement.Height + GRID_MARGIN));
    // Repaints even when the geometry did not change, as callers use this after the buttons
    // change.
    pnlGridHost->update();
}

// Cell sizes come from the grid host's own size; false when there is no host or the metrics fail,
// and every pointer and paint handler then does nothing.
bool TfrmLayoutEditor::Metrics(int32_t &ACellWidth, int32_t &ACellHeight) const
{
    return pnlGridHost && CalculateGridMetrics(pnlGridHost->width(), pnlGridHost->height(),
                                               ACellWidth, ACellHeight);
}

// ---------------------------------------------------------------------------------------------
// Pages

void TfrmLayoutEditor::LoadPageList()
{
    // When the store lists no pages, the page the editor was opened for is offered alone, so the
    // combo is never empty.
    FPageList = FStore.LoadMenuPages();
    if (FPageList.empty())
        FPageList.push_back({FPageCode, FPageTitle});
    // Held while the combo is cleared and filled so the index changes this causes do not load a
    // page.
    FLoadingPages = true;
    cmbPage->clear();
    for (const TPosMenuPageInfo &Page : FPageList)
        cmbPage->addItem(QString::fromStdString(Page.Title + " [" + Page.PageCode + "]"));
    FLoadingPages = false;
}

// Matching ignores case. When no page matches, the code itself fills both code and title and false
// is returned, so callers can look the title up elsewhere.
bool TfrmLayoutEditor::FindPageInfo(const std::string &APageCode, TPosMenuPageInfo &APageInfo) const
{
    for (const TPosMenuPageInfo &Page : FPageList)
        if (SameTextIgnoringCase(Page.PageCode, APageCode)) {
            APageInfo = Page;
            return true;
        }
    APageInfo.PageCode = APageCode;
    APageInfo.Title = APageCode;
    return false;
}

// Starting from -1 leaves the combo with no selection when the current code is not in the list.
void TfrmLayoutEditor::SetComboToCurrentPage()
{
    FLoadingPages = true;
    cmbPage->setCurrentIndex(-1);
    for (size_t Index = 0; Index < FPageList.size(); ++Index)
        if (SameTextIgnoringCase(FPageList[Index].PageCode, FPageCode)) {
            cmbPage->setCurrentIndex(static_cast<int>(Index));
            break;
        }
    FLoadingPages = false;
}

// The title comes from the page list, or from the catalog when the list lacks the page. The
// selection and paste mode are dropped and the page starts clean, then the title, summary,
// commands and grid are redrawn from the new buttons.
void TfrmLayoutEditor::LoadPage(const std::string &APageCode)
{
    TPosMenuPageInfo Info;
    FPageTitle =
        FindPageInfo(APageCode, Info) ? Info.Title : FStore.Catalog().GetPageTitle(APageCode);
    FPageCode = APageCode;
    FPage.FButtons = FStore.Catalog().LoadButtonsForPage(APageCode);
    // The copied pattern stays, so it can be pasted on this page too.
    FPage.ClearSelection();
    FPasteMode = false;
    FDirty = false;
    ResetDragState();
    SetComboToCurrentPage();
    UpdateTitle();
    UpdateSelectedLabel();
    UpdateCommandState();
    RenderGrid();
}

// Skips changes made while the combo is being filled or reset, and choosing the page already
// shown.
void TfrmLayoutEditor::PageComboChange()
{
    const int Index = cmbPage->currentIndex();
    if (FLoadingPages || Index < 0 || Index >= static_cast<int>(FPageList.size()))
        return;
    const std::string Code = FPageList[Index].PageCode;
    if (SameTextIgnoringCase(Code, FPageCode))
        return;
    // When the question is cancelled or the save fails, the combo goes back to the page still
    // shown.
    if (ConfirmPendingChanges("switching screens"))
        LoadPage(Code);
    else
        SetComboToCurrentPage();
}

// Stamps every button with the current page code before checking and saving, so buttons pasted or
// added carry the right page.
bool TfrmLayoutEditor::SaveCurrentPage()
{
    TPosActionButtonArray &Buttons = FPage.FButtons;
    for (TPosActionButton &Button : Buttons)
        Button.PageCode = FPageCode;
    try {
        // A page the store would refuse renames nothing, and the renames commit with the page.
        TCatalogStore::CheckButtonsLayout(FPageCode, Buttons);
        TOpenPriceRenames Renames;
        // Each open-price product on the page is handled once, at its first button: all its
        // buttons share one caption, which also becomes the product's new name.
        for (size_t First = 0; First < Buttons.size(); ++First) {
            const int32_t ProductId = Buttons[First].ProductId;
            TPosProduct Product;
            if (Buttons[First].ActionKind != pakProduct ||
                !FStore.Catalog().FindProduct(ProductId, Product) || !Product.OpenPrice)
                continue;
            const auto SameProduct = [ProductId](const TPosActionButton &AButton) {
                return AButton.ActionKind == pakProduct && AButton.ProductId == ProductId;
            };
            // A product with an earlier button on the page has already been handled there.
            if (std::find_if(Buttons.begin(), Buttons.begin() + First, SameProduct) !=
                Buttons.begin() + First)
                continue;
            // The first caption that is not blank and differs from the product name wins, trimmed
            // and cut to 160 by Utf8Truncate: buttons captioned "Misc", "  Extra " and "Other" for
            // a product named "Misc" all become "Extra". With no such caption the product's own
            // name stays.
            std::string Canonical = Product.Name;
            for (const TPosActionButton &Button : Buttons)
                if (SameProduct(Button) && !TrimText(Button.Caption).empty() &&
                    Button.Caption != Product.Name) {
                    Canonical = Utf8Truncate(TrimText(Button.Caption), 160);
                    break;
                }
            Renames.push_back({ProductId, Canonical});
            // Every button of that product gets the shared caption, loses any price override and
            // has its stock multiplier set back to 1.
            for (TPosActionButton &Button : Buttons)
                if (SameProduct(Button)) {
                    Button.Caption = Canonical;
                    Button.HasPriceOverride = false;
                    Button.ProductPrice = Currency();
                    Button.StockMultiplier = 1.0;
                }
        }
        // The layout and the renames go to the store together.
        FStore.SaveButtonsLayoutWithRenames(FPageCode, Buttons, Renames);
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical,
                "Could not save the layout for " + FPageTitle + ": " + E.what());
        return false;
    }
    // FSavedAny makes the dialog end as Accepted even if later changes are discarded.
    FDirty = false;
    FSavedAny = true;
    UpdateTitle();
    UpdateCommandState();
    return true;
}

// The grid is redrawn because saving can change captions of open-price buttons.
void TfrmLayoutEditor::SaveClick()
{
    SaveCurrentPage();
    RenderGrid();
}

// Yes saves and goes on only if the save works; No drops the changes by clearing FDirty, although
// the buttons stay as edited until another page is loaded; Cancel stops the action.
bool TfrmLayoutEditor::ConfirmPendingChanges(const std::string &ANextAction)
{
    if (!FDirty)
        return true;
    const QMessageBox::StandardButton Answer = ShowTouchMessageBox(
        this, QMessageBox::Question, PROGRAM_TITLE,
        QString::fromStdString("Save changes to " + FPageTitle + " before " + ANextAction + "?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (Answer == QMessageBox::Yes)
        return SaveCurrentPage();
    if (Answer == QMessageBox::No) {
        FDirty = false;
        UpdateTitle();
        UpdateCommandState();
        return true;
    }
    return false;
}

bool TfrmLayoutEditor::FormCloseQuery()
{
    return ConfirmPendingChanges("closing the editor");
}

// Closes with Accepted when any page was saved during this session, so the caller can tell whether
// to reload layouts.
void TfrmLayoutEditor::reject()
{
    // Close, the close box and Escape all come here.
    if (!FormCloseQuery())
        return;
    done(FSavedAny ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmLayoutEditor::MarkDirty()
{
    FDirty = true;
    UpdateTitle();
    UpdateCommandState();
}

// For example "Layout Editor  |  Drinks  [DRINKS]  * unsaved" while changes are pending.
void TfrmLayoutEditor::UpdateTitle()
{
    std::string Title = "Layout Editor  |  " + FPageTitle + "  [" + FPageCode + "]";
    if (FDirty)
        Title += "  * unsaved";
    lblTitle->setText(QString::fromStdString(Title));
}

void TfrmLayoutEditor::UpdateSelectedLabel()
{
    lblSelected->setText(DisplayText(FPage.SelectionSummary(FPasteMode)));
}

// The page model decides which commands apply to the selection, the pending changes and paste
// mode; all four arrows share one state.
void TfrmLayoutEditor::UpdateCommandState()
{
    const TLayoutCommandState State = FPage.CommandState(FDirty, FPasteMode);
    btnSave->setEnabled(State.Save);
    btnDelete->setEnabled(State.Delete);
    btnChangeColor->setEnabled(State.ChangeColor);
    btnChangeTextColor->setEnabled(State.ChangeTextColor);
    btnCopy->setEnabled(State.Copy);
    btnPaste->setEnabled(State.Paste);
    btnPaste->setText(QString::fromStdString(State.PasteCaption));
    btnEditText->setEnabled(State.EditText);
    for (QPushButton *Arrow : {btnUp, btnDown, btnLeft, btnRight})
        Arrow->setEnabled(State.Move);
}

void TfrmLayoutEditor::ShowBox(int AIcon, const std::string &AText)
{
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), PROGRAM_TITLE,
                        QString::fromStdString(AText), QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------------
// Selection, dragging and resizing

void TfrmLayoutEditor::SelectButton(int32_t AIndex)
{
    FPage.SetSingleSelection(AIndex);
    UpdateSelectedLabel();
    UpdateCommandState();
}

// Drag and resize are both ended and their targets forgotten; a hover or handle index of -1 means
// none.
void TfrmLayoutEditor::ResetDragState()
{
    FDragging = false;
    FDragButtonIndex = -1;
    FDragHoverButtonIndex = -1;
    FDragZoneCode.clear();
    FDragRow = 0;
    FDragCol = 0;
    FHasDragTarget = false;
    FResizing = false;
    FResizeButtonIndex = -1;
}

// The page model checks and performs the move; the page is marked dirty only when it succeeds.
bool TfrmLayoutEditor::MoveSelectedTo(const std::string &AZoneCode, int32_t ARow, int32_t ACol)
{
    if (!FPage.MoveSelectedTo(AZoneCode, ARow, ACol))
        return false;
    MarkDirty();
    UpdateSelectedLabel();
    return true;
}

// True when the page model accepts the spans; the page is marked dirty only when they actually
// changed.
bool TfrmLayoutEditor::ResizeSelectedTo(const std::string &AZoneCode, int32_t ARowSpan,
                                        int32_t AColSpan)
{
    bool Changed = false;
    if (!FPage.ResizeSelectedTo(AZoneCode, ARowSpan, AColSpan, Changed))
        return false;
    if (Changed) {
        MarkDirty();
        UpdateSelectedLabel();
    }
    return true;
}

bool TfrmLayoutEditor::SwapButtons(int32_t AFirstIndex, int32_t ASecondIndex)
{
    if (!FPage.SwapButtons(AFirstIndex, ASecondIndex))
        return false;
    MarkDirty();
    UpdateSelectedLabel();
    return true;
}

// A press is handled in this order: paste mode places the copied pattern, a resize handle starts a
// resize, a button starts a drag or toggles, and an empty cell moves the single selected button or
// selects cells.
void TfrmLayoutEditor::GridHostMouseDown(int32_t X, int32_t Y, Qt::KeyboardModifiers AModifiers)
{
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    if (!Metrics(CellWidth, CellHeight))
        return;
    // Ctrl or Shift turns a click into adding to or removing from the selection.
    const bool Modifier = AModifiers & (Qt::ControlModifier | Qt::ShiftModifier);
    std::string Zone;
    int32_t Row = 0;
    int32_t Col = 0;
    const bool OnCell = HitTestCellAt(X, Y, CellWidth, CellHeight, Zone, Row, Col);
    if (FPasteMode) {
        if (OnCell)
            PasteCopiedButtonsAt(Zone, Row, Col);
        else
            ShowBox(QMessageBox::Information,
                    "Click a grid cell position for the top-left of the copied pattern.");
        return;
    }
    const auto Refresh = [this] {
        UpdateSelectedLabel();
        UpdateCommandState();
        RenderGrid();
    };
    // Tested before the button itself, so a press on a selected button's handle resizes rather
    // than drags it.
    if (const int32_t Handle = FPage.HitTestResizeHandleAt(X, Y, CellWidth, CellHeight);
        Handle >= 0) {
        SelectButton(Handle);
        FResizing = true;
        FResizeButtonIndex = Handle;
        return;
    }
    if (const int32_t Index = FPage.HitTestButtonAt(X, Y, CellWidth, CellHeight); Index >= 0) {
        if (Modifier) {
            FPage.ToggleSelection(Index);
            Refresh();
            return;
        }
        // A plain press selects the button and starts a drag with no target yet; nothing moves
        // until a release over a cell or another button.
        SelectButton(Index);
        FDragging = true;
        FDragButtonIndex = Index;
        FDragHoverButtonIndex = -1;
        FHasDragTarget = false;
        FDragZoneCode.clear();
        FDragRow = 0;
        FDragCol = 0;
        pnlGridHost->update();
        return;
    }
    if (!OnCell)
        return;
    // With exactly one button and no cells selected, a plain click on an empty cell moves that
    // button there, and a modified click starts selecting cells.
    if (FPage.SelectedButtonCount() == 1 && FPage.SelectedEmptyCellCount() == 0) {
        if (Modifier) {
            FPage.ToggleEmptyCellSelection(Zone, Row, Col);
            Refresh();
        } else if (MoveSelectedTo(Zone, Row, Col)) {
            RenderGrid();
        }
        return;
    }
    // Otherwise a plain click makes that cell the only selection and a modified click toggles it.
    if (Modifier) {
        FPage.ToggleEmptyCellSelection(Zone, Row, Col);
    } else {
        FPage.ClearSelection();
        FPage.AddSelectedEmptyCell(Zone, Row, Col);
    }
    Refresh();
}

void TfrmLayoutEditor::GridHostMouseMove(int32_t X, int32_t Y)
{
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    if (!Metrics(CellWidth, CellHeight))
        return;
    std::string Zone;
    int32_t Row = 0;
    int32_t Col = 0;
    const bool OnCell = HitTestCellAt(X, Y, CellWidth, CellHeight, Zone, Row, Col);
    // The new spans run from the button's top-left cell to the cell under the pointer: a button at
    // row 2, column 3 dragged over row 4, column 5 asks for 3 rows by 3 columns. Only cells in the
    // button's own zone count.
    if (FResizing && FPage.ValidIndex(FResizeButtonIndex)) {
        const TPosActionButton &Button = FPage.FButtons[FResizeButtonIndex];
        if (OnCell && SameTextIgnoringCase(Zone, Button.ZoneCode) &&
            ResizeSelectedTo(Zone, Row - Button.RowIndex + 1, Col - Button.ColIndex + 1))
            RenderGrid();
        return;
    }
    if (!FDragging)
        return;
    // The dragged button under the pointer does not count as a swap target.
    int32_t Hover = FPage.HitTestButtonAt(X, Y, CellWidth, CellHeight);
    if (Hover == FDragButtonIndex)
        Hover = -1;
    // The old target is kept so the panel is repainted only when the hover, target zone, row or
    // column changes.
    const bool HadTarget = FHasDragTarget;
    const std::string OldZone = FDragZoneCode;
    const int32_t OldRow = FDragRow;
    const int32_t OldCol = FDragCol;
    const int32_t OldHover = FDragHoverButtonIndex;
    FDragHoverButtonIndex = Hover;
    // An empty cell is a drop target only while no other button is under the pointer.
    if (Hover < 0 && OnCell) {
        FHasDragTarget = true;
        FDragZoneCode = Zone;
        FDragRow = Row;
        FDragCol = Col;
    } else {
        FHasDragTarget = false;
        FDragZoneCode.clear();
        FDragRow = 0;
        FDragCol = 0;
    }
    if (OldHover != FDragHoverButtonIndex || HadTarget != FHasDragTarget ||
        OldZone != FDragZoneCode || OldRow != FDragRow || OldCol != FDragCol)
        pnlGridHost->update();
}

// Ending a resize only repaints, the spans having been applied while moving. A drag dropped on a
// cell moves the selection there, and one dropped on another button swaps the two.
void TfrmLayoutEditor::GridHostMouseUp()
{
    if (FResizing) {
        FResizing = false;
        FResizeButtonIndex = -1;
        pnlGridHost->update();
        return;
    }
    if (!FDragging)
        return;
    bool Changed = false;
    if (FDragHoverButtonIndex < 0 && FHasDragTarget)
        Changed = MoveSelectedTo(FDragZoneCode, FDragRow, FDragCol);
    else if (FDragHoverButtonIndex >= 0)
        Changed = SwapButtons(FDragButtonIndex, FDragHoverButtonIndex);
    if (Changed)
        RenderGrid();
    ResetDragState();
    pnlGridHost->update();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TfrmLayoutEditor::GridHostPaint(QWidget *ASender)
{
    // Paints the free and blocked cells, the fixed areas, the selected cells and drop target, then
    // every button with its caption and, for a single selection, its resize handle.
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    // Only the grid host is painted, and only when its cell sizes can be worked out.
    if (ASender != pnlGridHost || !Metrics(CellWidth, CellHeight))
        return;
    QPainter Painter(ASender);
    Painter.fillRect(ASender->rect(), BACKGROUND);

    // Screen columns above 10 belong to the RIGHT zone, numbered from 1 again: screen column 13 is
    // RIGHT column 3. Blocked cells are drawn black, free ones FREE_CELL.
    for (int32_t Row = 1; Row <= GRID_ROWS; ++Row)
        for (int32_t ScreenCol = 1; ScreenCol <= GRID_SCREEN_COLS; ++ScreenCol) {
            const bool Right = ScreenCol > 10;
            const TGridRect Cell =
                ScreenRectForCell(Right ? "RIGHT" : "LEFT", Row, Right ? ScreenCol - 10 : ScreenCol,
                                  CellWidth, CellHeight);
            Painter.fillRect(ToQRect(Cell), IsBlockedScreenArea(Row, ScreenCol, 1, 1)
                                                ? QColor(Qt::black)
                                                : FREE_CELL);
        }

    // The message bar covers RIGHT row 1 from column 1, one row by six columns; the register box
    // covers RIGHT row 2 from column 3, eight rows by four columns, in the same order of arguments
    // used for the drop target below.
    const QRect MessageBar =
        ToQRect(ScreenRectForCells("RIGHT", 1, 1, 1, 6, CellWidth, CellHeight));
    const QRect RegisterBox =
        ToQRect(ScreenRectForCells("RIGHT", 2, 3, 8, 4, CellWidth, CellHeight));
    Painter.fillRect(MessageBar, Qt::black);
    Painter.fillRect(RegisterBox, Qt::black);
    Painter.setPen(Qt::white);
    Painter.setFont(TouchDialogFont("Segoe UI Semibold", FixedLabelPointSize(CellHeight)));
    Painter.drawText(MessageBar.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     "FIXED MESSAGE BAR");
    Painter.drawText(RegisterBox.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextSingleLine,
                     "FIXED REGISTER BOX");

    // A 3-pixel pen inset by 1.5 keeps the whole stroke inside the rectangle, so neighbouring
    // cells do not cover it.
    QPen Outline(MARK, 3);
    Outline.setJoinStyle(Qt::MiterJoin);
    const auto DrawOutline = [&Painter, &Outline](const QRect &ARect) {
        Painter.setPen(Outline);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(QRectF(ARect).adjusted(1.5, 1.5, -1.5, -1.5));
    };
    FPage.NormalizeEmptyCellSelection();
    for (const TGridCellSelection &Cell : FPage.FSelectedEmptyCells)
        DrawOutline(ToQRect(
            ScreenRectForCell(Cell.ZoneCode, Cell.RowIndex, Cell.ColIndex, CellWidth, CellHeight)));
    // The drop target is outlined at the dragged button's full span from the hovered cell; an
    // empty rectangle is not drawn.
    if (FDragging && FHasDragTarget && FPage.ValidIndex(FDragButtonIndex)) {
        const TPosActionButton &Dragged = FPage.FButtons[FDragButtonIndex];
        const TGridRect Target =
            ScreenRectForCells(FDragZoneCode, FDragRow, FDragCol, Dragged.RowSpan, Dragged.ColSpan,
                               CellWidth, CellHeight);
        if (!Target.IsEmpty())
            DrawOutline(ToQRect(Target));
    }

    // Buttons are drawn last, over the cells and outlines; a button with an empty screen rectangle
    // is skipped.
    const bool Single = FPage.SelectedButtonCount() == 1;
    for (int32_t Index = 0; Index < static_cast<int32_t>(FPage.FButtons.size()); ++Index) {
        const TGridRect Rect = FPage.ScreenRectForButton(Index, CellWidth, CellHeight);
        if (Rect.IsEmpty())
            continue;
        const TPosActionButton &Button = FPage.FButtons[Index];
        // A one-pixel black frame, then the button colour inside, with DEFAULT_BUTTON_COLOR given
        // as the fallback for the button's colour text.
        const QRect Outer = ToQRect(Rect);
        const QRect Inner = Outer.adjusted(1, 1, -1, -1);
        Painter.fillRect(Outer, Qt::black);
        Painter.fillRect(Inner,
                         ColorFromTColor(HexToColorDef(Button.ButtonColor, DEFAULT_BUTTON_COLOR)));
        if (FPage.IsButtonSelected(Index))
            DrawOutline(Inner);
        Painter.setPen(ColorFromTColor(HexToColorDef(Button.TextColor, DEFAULT_TEXT_COLOR)));
        // The caption is laid out by ActionTileCaptionLayout, which supplies the font, the text
        // area and whether words may break anywhere.
        const QString Caption = DisplayText(PaintedCaption(Button, FStore.CurrencyCode()));
        // Drawn as the sale screen draws the tile.
        const TTileCaptionLayout Layout = ActionTileCaptionLayout(Caption, Inner);
        Painter.setFont(Layout.Font);
        Painter.drawText(Layout.TextArea,
                         Qt::AlignCenter |
                             (Layout.BreakWords ? Qt::TextWrapAnywhere : Qt::TextWordWrap),
                         Caption);
        // The handle is drawn only when exactly one button is selected and this is it, the same
        // case in which GridHostMouseDown tests for it.
        if (Single && Index == FPage.FSelectedIndex) {
            Painter.setPen(QPen(Qt::white, 1));
            Painter.setBrush(MARK);
            Painter.setRenderHint(QPainter::Antialiasing, true);
            const QRect Handle =
                ToQRect(FPage.ResizeHandleRectForButton(Index, CellWidth, CellHeight));
            Painter.drawEllipse(Handle.adjusted(0, 0, -1, -1));
            Painter.setRenderHint(QPainter::Antialiasing, false);
            Painter.setBrush(Qt::NoBrush);
        }
    }
    Painter.setPen(Qt::SolidLine);
}

// ---------------------------------------------------------------------------------------------
