// The real program on a bare X server with no window manager, as on a touch-only till: it
// covers the whole screen, and a stop signal while a dialog is open ends the dialog, stops the
// services in reverse order and exits 0. The dialogs are opened with taps sent by xdotool;
// every wait polls for what the screen shows.
#include "uAdminMenus.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uExecArgs.h"
#include "uLayoutEditor.h"
#include "uLoginForm.h"
#include "uResponsiveUi.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uTillTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The program's full path from PATH; empty when it is not installed.
std::string PathOfProgram(const std::string &AName)
{
    const char *Path = std::getenv("PATH");
    std::stringstream Folders(Path ? Path : "");
    std::string Folder;
    while (std::getline(Folders, Folder, ':'))
        if (!Folder.empty() && access((Folder + "/" + AName).c_str(), X_OK) == 0)
            return Folder + "/" + AName;
    return "";
}

bool ProgramOnPath(const std::string &AName)
{
    return !PathOfProgram(AName).empty();
}

// Xvfb on a display number of its own choosing, stopped with the object.
class TBareXServer {
public:
    TBareXServer(int AWidth, int AHeight)
    {
        // A server that names its display but does not answer on it (seen under heavy load,
        // just after another server left the same number) is replaced by a new one; only
        // when none of them answers within the ceiling does the test fail.
        const auto Until = std::chrono::steady_clock::now() + TEST_WAIT_CEILING;
        while (FDisplay.empty() && std::chrono::steady_clock::now() < Until) {
            Start(AWidth, AHeight);
            const auto GiveUp =
                std::min(Until, std::chrono::steady_clock::now() + TEST_WAIT_CEILING / 4);
            while (!FDisplay.empty() && Run("xwininfo -root").empty()) {
                if (std::chrono::steady_clock::now() >= GiveUp)
                    Stop();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (FDisplay.empty())
            ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000
                          << " s for an X server to answer.";
    }
    ~TBareXServer() { Stop(); }
    TBareXServer(const TBareXServer &) = delete;
    TBareXServer &operator=(const TBareXServer &) = delete;

    bool Started() const { return !FDisplay.empty(); }
    const std::string &Display() const { return FDisplay; }

    // Runs an X tool against this display and hands back what it printed.
    std::string Run(const std::string &ACommand) const
    {
        std::string Output;
        FILE *Pipe = popen(("DISPLAY=" + FDisplay + " " + ACommand + " 2>/dev/null").c_str(), "r");
        if (!Pipe)
            return Output;
        char Buffer[512];
        while (fgets(Buffer, sizeof Buffer, Pipe))
            Output += Buffer;
        pclose(Pipe);
        return Output;
    }
    // The first mapped window whose title is exactly ATitle; empty while there is none.
    std::string FindWindow(const std::string &ATitle) const
    {
        std::stringstream Ids(Run("xdotool search --onlyvisible --name '^" + ATitle + "$'"));
        std::string Id;
        Ids >> Id;
        return Id;
    }
    // Where a window sits on the screen and how large it is, as the X server has it.
    QRect Geometry(const std::string &AWindowId) const
    {
        std::stringstream Lines(Run("xwininfo -id " + AWindowId));
        std::string Line;
        int X = -1;
        int Y = -1;
        int Width = 0;
        int Height = 0;
        while (std::getline(Lines, Line)) {
            const auto Read = [&Line](const char *ALabel, int &AValue) {
                const size_t At = Line.find(ALabel);
                if (At != std::string::npos)
                    AValue = std::atoi(Line.c_str() + At + std::strlen(ALabel));
            };
            Read("Absolute upper-left X:", X);
            Read("Absolute upper-left Y:", Y);
            Read("Width:", Width);
            Read("Height:", Height);
        }
        return QRect(X, Y, Width, Height);
    }
    void Tap(const QPoint &APoint) const
    {
        Run("xdotool mousemove " + std::to_string(APoint.x()) + " " + std::to_string(APoint.y()) +
            " click 1");
    }

private:
    void Start(int AWidth, int AHeight)
    {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return;
        const std::string Program = PathOfProgram("Xvfb");
        TExecArgs Args;
        // No reset when the last client leaves: the readiness probe is such a client, and a
        // till connecting during the reset that follows it was refused.
        for (const std::string &Arg :
             {std::string("Xvfb"), std::string("-displayfd"), std::to_string(Pipe[1]),
              std::string("-screen"), std::string("0"),
              std::to_string(AWidth) + "x" + std::to_string(AHeight) + "x24", std::string("-dpi"),
              std::string("96"), std::string("-nolisten"), std::string("tcp"),
              std::string("-noreset")})
            Args.Add(Arg);
        char *const *Argv = Args.Pointers();
        FPid = fork();
        if (FPid == 0) {
            close(Pipe[0]);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, STDOUT_FILENO);
            dup2(Null, STDERR_FILENO);
            execv(Program.c_str(), Argv);
            _exit(127);
        }
        close(Pipe[1]);
        // Xvfb writes its display number once it accepts clients.
        pollfd Ready{Pipe[0], POLLIN, 0};
        char Buffer[16] = {};
        if (FPid > 0 && poll(&Ready, 1, static_cast<int>(TEST_WAIT_CEILING.count())) == 1 &&
            read(Pipe[0], Buffer, sizeof Buffer - 1) > 0)
            FDisplay = ":" + std::to_string(std::atoi(Buffer));
        close(Pipe[0]);
    }
    void Stop()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        FPid = -1;
        FDisplay.clear();
    }

    pid_t FPid = -1;
    std::string FDisplay;
};

// A copy of the program started from AFolder on the display, its services traced.
class TTillProcess {
public:
    TTillProcess(const std::string &AFolder, const std::string &ADisplay) : FFolder(AFolder)
    {
        const std::string Program = AFolder + "ZelkoEPOS";
        // The program is built beside the test programs.
        const auto Built =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ZelkoEPOS";
        std::filesystem::copy_file(Built, Program,
                                   std::filesystem::copy_options::overwrite_existing);
        // Caches that the X and D-Bus client libraries keep for the process are not our leaks.
        WriteFileText(AFolder + "lsan.supp", "leak:libfontconfig\nleak:libdbus-1\n");
        const std::string ErrorPath = AFolder + "stderr.txt";
        const std::map<std::string, std::string> Overrides = {
            {"DISPLAY", ADisplay},
            {"QT_QPA_PLATFORM", "xcb"},
            {"ZELKO_TRACE_STEPS", "1"},
            {"LSAN_OPTIONS", "suppressions=" + AFolder + "lsan.supp"}};
        TExecArgs Env;
        Env.AddEnvironment(Overrides);
        TExecArgs Args;
        Args.Add(Program);
        char *const *Argv = Args.Pointers();
        char *const *Envp = Env.Pointers();
        FPid = fork();
        if (FPid == 0) {
            const int ErrorFile = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(ErrorFile, STDERR_FILENO);
            execve(Program.c_str(), Argv, Envp);
            _exit(127);
        }
    }
    ~TTillProcess()
    {
        if (FPid > 0 && !FEnded) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    TTillProcess(const TTillProcess &) = delete;
    TTillProcess &operator=(const TTillProcess &) = delete;

    void Terminate() { kill(FPid, SIGTERM); }
    // True once the process has ended within the wait ceiling; AExitCode is -1 unless it
    // exited.
    bool WaitForEnd(int &AExitCode)
    {
        int Status = 0;
        FEnded = WaitUntil([&] { return waitpid(FPid, &Status, WNOHANG) == FPid; },
                           "the till program to end");
        AExitCode = FEnded && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        return FEnded;
    }
    std::string StandardError() const { return ReadFileText(FFolder + "stderr.txt"); }

private:
    std::string FFolder;
    pid_t FPid = -1;
    bool FEnded = false;
};

class TKioskProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramOnPath("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed.";
        EnsureApplication();
    }
};

TEST_F(TKioskProcessTest, WindowCoversTheWholeScreenWithoutAWindowManager)
{
    for (const QSize Size : {QSize(1920, 1080), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(Size.width()) + "x" + std::to_string(Size.height()));
        TBareXServer Server(Size.width(), Size.height());
        ASSERT_TRUE(Server.Started());
        TTempDir Dir;
        TTillProcess Till(Dir.Path(), Server.Display());
        const QRect Screen(QPoint(0, 0), Size);
        QRect Shown;
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::string Id = Server.FindWindow("Zelko EPOS");
                Shown = Id.empty() ? QRect() : Server.Geometry(Id);
                return Shown == Screen;
            },
            "the till window to cover the screen"))
            << Shown.x() << "," << Shown.y() << " " << Shown.width() << "x" << Shown.height()
            << "\n"
            << Till.StandardError();
        Till.Terminate();
        int ExitCode = -1;
        EXPECT_TRUE(Till.WaitForEnd(ExitCode));
        EXPECT_EQ(ExitCode, 0) << Till.StandardError();
    }
}

// ---------------------------------------------------------------------------------------------
// Stop signal with a dialog open

const char OPEN_PRICE_ITEM[] = "Market Flowers";

// A clerk whose code is 5, an open-price item on the first page and an open bill, so every
// dialog of the table below can be reached by tapping.
void SeedTill(const std::string &AFolder)
{
    TStore Store(AFolder);
    Store.InitAll();
    TAppPreferences Preferences = Store.Core().LoadPreferences();
    Preferences.DailyReconciliationEnabled = false;
    Store.SavePreferences(Preferences);
    TPosUser Clerk;
    Clerk.UserNumber = 5;
    Clerk.LoginCode = "5";
    Clerk.DisplayName = "Pat";
    Clerk.UserType = "STANDARD";
    Clerk.IsActive = true;
    const int32_t ClerkId = Store.Staff().CreateUser(Clerk);

    TPosProduct Product;
    Product.PluCode = "FLOWERS";
    Product.Name = OPEN_PRICE_ITEM;
    Product.OpenPrice = true;
    Product.IsActive = true;
    Store.Catalog().SaveProducts({Product});
    const int32_t ProductId = Store.Sql().QueryInteger(
        TDbKind::dbCatalog, "SELECT id FROM products WHERE plu_code='FLOWERS';", {}, 0);
    TPosActionButtonArray Buttons = Store.Catalog().LoadButtonsForPage("MAIN");
    TPosActionButton Tile;
    Tile.PageCode = "MAIN";
    Tile.LayoutOrientation = "LANDSCAPE";
    Tile.ZoneCode = "LEFT";
    Tile.ActionKind = pakProduct;
    Tile.ProductId = ProductId;
    Tile.Caption = OPEN_PRICE_ITEM;
    Tile.RowIndex = 1;
    Tile.ColIndex = 1;
    Tile.RowSpan = 1;
    Tile.ColSpan = 2;
    Buttons.push_back(Tile);
    Store.Catalog().SaveButtonsLayout("MAIN", Buttons);

    const int32_t BillId = Store.Sales().CreateBill(ClerkId, "Pat", false);
    Store.Sales().AddProductVariantToBill(BillId, ProductId, OPEN_PRICE_ITEM,
                                          Currency::FromDouble(4.00), 1.0, 1.0);
}

// Where the tiles and the sign-on keys lie on the screen, worked out by the same screen and
// keypad built offscreen at the size the program shows them.
struct TTapTargets {
    std::map<std::string, QPoint> Tiles;
    std::map<std::string, QPoint> SignOnKeys;
};

TTapTargets FindTapTargets(const std::string &AFolder, const QSize &AScreen)
{
    TTapTargets Targets;
    TStore Store(AFolder);
    {
        TTillServices Services(Store, SandboxPrinters());
        TfrmMainPOS Form(Store, Services);
        Form.setAttribute(Qt::WA_DontShowOnScreen);
        Form.setWindowState(Qt::WindowNoState);
        Form.resize(AScreen);
        Form.show();
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
        QWidget *Grid = Form.findChild<QWidget *>("pnlActionGrid");
        for (size_t Index = 0; Index < Form.ActionButtons().size(); ++Index)
            if (!Form.ActionButtonRects()[Index].isEmpty())
                Targets.Tiles[Form.ActionButtons()[Index].Caption] =
                    Grid->mapTo(&Form, Form.ActionButtonRects()[Index].center());
        TfrmLogin Login(Store);
        Login.setAttribute(Qt::WA_DontShowOnScreen);
        Login.show();
        QApplication::processEvents();
        for (QWidget *Key : Login.findChildren<QWidget *>())
            if (Key->objectName().startsWith("btn"))
                Targets.SignOnKeys[Key->objectName().toStdString()] =
                    Key->mapTo(&Login, Key->rect().center());
    }
    return Targets;
}

struct TStopCase {
    const char *Window;
    // Taps that open the window, as a clerk would.
    std::function<void(const TBareXServer &, const TTapTargets &)> Open;
    const char *Title;
};

TEST_F(TKioskProcessTest, StopSignalEndsTheOpenDialogAndStopsTheServicesInReverse)
{
    const QSize Size(1366, 768);
    TBareXServer Server(Size.width(), Size.height());
    ASSERT_TRUE(Server.Started());

    const auto WaitForWindow = [&Server](const char *ATitle) {
        EXPECT_TRUE(WaitUntil([&] { return !Server.FindWindow(ATitle).empty(); },
                              std::string("the window \"") + ATitle + "\""));
    };
    // Signs clerk 5 on through the keypad that the first tap opened.
    const auto SignOn = [&](const TBareXServer &AServer, const TTapTargets &ATargets) {
        WaitForWindow("Sign On");
        const QPoint Corner = AServer.Geometry(AServer.FindWindow("Sign On")).topLeft();
        AServer.Tap(Corner + ATargets.SignOnKeys.at("btn5"));
        AServer.Tap(Corner + ATargets.SignOnKeys.at("btnEnter"));
    };
    const TStopCase Cases[] = {
        {"sign-on keypad",
         [](const TBareXServer &AServer, const TTapTargets &ATargets) {
             AServer.Tap(ATargets.Tiles.at("SIGN ON"));
         },
         "Sign On"},
        {"money keypad",
         [&](const TBareXServer &AServer, const TTapTargets &ATargets) {
             AServer.Tap(ATargets.Tiles.at(OPEN_PRICE_ITEM));
             SignOn(AServer, ATargets);
         },
         "Enter Market Flowers Price"},
        {"selection dialog",
         [&](const TBareXServer &AServer, const TTapTargets &ATargets) {
             AServer.Tap(ATargets.Tiles.at("OPEN BILLS"));
             SignOn(AServer, ATargets);
         },
         "Open Bills"},
        {"message box over the sign-on keypad",
         [&](const TBareXServer &AServer, const TTapTargets &ATargets) {
             AServer.Tap(ATargets.Tiles.at("SIGN ON"));
             WaitForWindow("Sign On");
             // Enter with no code: "Login code not found or inactive."
             const QPoint Corner = AServer.Geometry(AServer.FindWindow("Sign On")).topLeft();
             AServer.Tap(Corner + ATargets.SignOnKeys.at("btnEnter"));
         },
         "Error"},
    };
    for (const TStopCase &Case : Cases) {
        SCOPED_TRACE(Case.Window);
        TTempDir Dir;
        SeedTill(Dir.Path());
        const TTapTargets Targets = FindTapTargets(Dir.Path(), Size);
        TTillProcess Till(Dir.Path(), Server.Display());
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string Id = Server.FindWindow("Zelko EPOS");
                return !Id.empty() && Server.Geometry(Id) == QRect(QPoint(0, 0), Size);
            },
            "the till window to cover the screen"))
            << Till.StandardError();

        Case.Open(Server, Targets);
        ASSERT_TRUE(WaitUntil([&] { return !Server.FindWindow(Case.Title).empty(); },
                              std::string("the window \"") + Case.Title + "\""))
            << Till.StandardError();

        Till.Terminate();
        int ExitCode = -1;
        ASSERT_TRUE(Till.WaitForEnd(ExitCode)) << "still running with " << Case.Title;
        EXPECT_EQ(ExitCode, 0) << Till.StandardError();
        const std::string Trace = Till.StandardError();
        const size_t Presence = Trace.find("step: stop presence");
        const size_t BackOffice = Trace.find("step: stop back office");
        const size_t Attendance = Trace.find("step: stop lan attendance");
        EXPECT_NE(Presence, std::string::npos) << Trace;
        EXPECT_LT(Presence, BackOffice) << Trace;
        EXPECT_LT(BackOffice, Attendance) << Trace;
        EXPECT_NE(Attendance, std::string::npos) << Trace;
    }
}

// ---------------------------------------------------------------------------------------------
// The layout editor by touch

// Where the admin menu's "Edit Layout", the editor's commands and the grid's cells lie, each
// from its own window's top-left, worked out by the same windows built offscreen on AScreen.
struct TLayoutTargets {
    QPoint EditLayout;
    QPoint Save;
    QPoint Close;
    std::function<QPoint(int32_t ARow, int32_t ACol)> Cell;
    int32_t CellSize = 0;
    QPoint GridCorner;
};

TLayoutTargets FindLayoutTargets(const std::string &AFolder, const QSize &AScreen)
{
    TLayoutTargets Targets;
    TStore Store(AFolder);
    Store.InitAll();
    {
        const TWindowInUse InUse(QRect(QPoint(0, 0), AScreen));
        TfrmAdminMenu Menu(nullptr);
        Menu.setAttribute(Qt::WA_DontShowOnScreen);
        Menu.show();
        QApplication::processEvents();
        for (QAbstractButton *Button : Menu.findChildren<QAbstractButton *>())
            if (Button->text() == "Edit Layout")
                Targets.EditLayout = Button->mapTo(&Menu, Button->rect().center());

        const std::unique_ptr<TfrmLayoutEditor> Editor =
            TfrmLayoutEditor::CreateEditor(Store, "MAIN", "MAIN");
        Editor->setAttribute(Qt::WA_DontShowOnScreen);
        Editor->show();
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
        const auto Centre = [&Editor](const char *AName) {
            QWidget *Control = Editor->findChild<QWidget *>(AName);
            return Control->mapTo(Editor.get(), Control->rect().center());
        };
        Targets.Save = Centre("btnSave");
        Targets.Close = Centre("btnClose");
        QWidget *Host = Editor->findChild<QWidget *>("pnlGridHost");
        int32_t CellWidth = 0;
        int32_t CellHeight = 0;
        CalculateGridMetrics(Host->width(), Host->height(), CellWidth, CellHeight);
        Targets.CellSize = CellWidth;
        Targets.GridCorner = Host->mapTo(Editor.get(), QPoint(0, 0));
        const QPoint Corner = Targets.GridCorner;
        Targets.Cell = [Corner, CellWidth, CellHeight](int32_t ARow, int32_t ACol) {
            const TGridRect Rect = ScreenRectForCell("LEFT", ARow, ACol, CellWidth, CellHeight);
            return Corner + QPoint((Rect.Left + Rect.Right) / 2, (Rect.Top + Rect.Bottom) / 2);
        };
    }
    return Targets;
}

TEST_F(TKioskProcessTest, TheLayoutEditorMovesAndWidensAButtonByTouch)
{
    const QSize Size(1920, 1080);
    TBareXServer Server(Size.width(), Size.height());
    ASSERT_TRUE(Server.Started());
    TTempDir Dir;
    SeedTill(Dir.Path());
    const TTapTargets Tiles = FindTapTargets(Dir.Path(), Size);
    const TLayoutTargets Layout = FindLayoutTargets(Dir.Path(), Size);
    TTillProcess Till(Dir.Path(), Server.Display());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string Id = Server.FindWindow("Zelko EPOS");
            return !Id.empty() && Server.Geometry(Id) == QRect(QPoint(0, 0), Size);
        },
        "the till window to cover the screen"))
        << Till.StandardError();
    const auto Corner = [&Server](const char *ATitle) {
        EXPECT_TRUE(WaitUntil([&] { return !Server.FindWindow(ATitle).empty(); },
                              std::string("the window \"") + ATitle + "\""));
        return Server.Geometry(Server.FindWindow(ATitle)).topLeft();
    };
    const auto Drag = [&Server](const QPoint &AFrom, const QPoint &ATo) {
        const auto Text = [](const QPoint &APoint) {
            return std::to_string(APoint.x()) + " " + std::to_string(APoint.y());
        };
        Server.Run("xdotool mousemove " + Text(AFrom) + " sleep 0.3 mousedown 1 sleep 0.3 " +
                   "mousemove " + Text(AFrom + QPoint(4, 4)) + " sleep 0.3 mousemove " + Text(ATo) +
                   " sleep 0.3 mouseup 1 sleep 0.3");
    };

    // The administrator signs on, then opens the editor from the admin menu.
    Server.Tap(Tiles.Tiles.at("SIGN ON"));
    const QPoint SignOn = Corner("Sign On");
    Server.Tap(SignOn + Tiles.SignOnKeys.at("btn1"));
    Server.Tap(SignOn + Tiles.SignOnKeys.at("btnEnter"));
    ASSERT_TRUE(WaitUntil([&] { return Server.FindWindow("Sign On").empty(); },
                          "the sign-on keypad to close"));
    Server.Tap(Tiles.Tiles.at("ADMIN"));
    Server.Tap(Corner("Admin Menu") + Layout.EditLayout);
    const QPoint Editor = Corner("Layout Editor");
    ASSERT_FALSE(Server.FindWindow("Layout Editor").empty()) << Till.StandardError();

    // The flowers tile from row 1, columns 1 and 2 to row 3, column 3, then its handle two
    // cells to the right.
    Drag(Editor + Layout.Cell(1, 1), Editor + Layout.Cell(3, 3));
    const TGridRect Moved =
        ScreenRectForCells("LEFT", 3, 3, 1, 2, Layout.CellSize, Layout.CellSize);
    const TGridRect Handle = ResizeHandleRect(Moved, Layout.CellSize, Layout.CellSize);
    const QPoint HandleCentre((Handle.Left + Handle.Right) / 2, (Handle.Top + Handle.Bottom) / 2);
    Drag(Editor + Layout.GridCorner + HandleCentre, Editor + Layout.Cell(3, 6));
    Server.Tap(Editor + Layout.Save);
    Server.Tap(Editor + Layout.Close);
    EXPECT_TRUE(WaitUntil([&] { return Server.FindWindow("Layout Editor").empty(); },
                          "the layout editor to close"));
    // A picture of the till as the administrator sees it next, kept for a person to look at.
    if (const char *Shot = std::getenv("ZELKO_LAYOUT_SCREENSHOT"))
        Server.Run(std::string("import -window root ") + Shot);

    Till.Terminate();
    int ExitCode = -1;
    ASSERT_TRUE(Till.WaitForEnd(ExitCode));
    EXPECT_EQ(ExitCode, 0) << Till.StandardError();
    TStore Store(Dir.Path());
    Store.InitAll();
    EXPECT_EQ(QueryRows(Store, TDbKind::dbCatalog,
                        "SELECT row_idx||','||col_idx||' '||row_span||'x'||col_span FROM "
                        "menu_layout_buttons WHERE page_code='MAIN' AND caption=:p1;",
                        {OPEN_PRICE_ITEM}),
              std::vector<std::string>{"3,3 1x4"});
}

} // namespace
