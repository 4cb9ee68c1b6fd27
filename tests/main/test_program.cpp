// The program's start and stop order, its failed start, and a stop by signal.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeSettings.h"
#include "uGuiTestSupport.h"
#include "uMainPOS.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uProgram.h"
#include "uSumUpTransport.h"
#include "uTillServices.h"

#include <QLabel>

#include <memory>

namespace {

// Every step records its name; the loop and the form can be told to fail.
struct TRecorder {
    // Each step's name, in the order it was called. The tests compare the whole list, so both
    // order and count matter.
    std::vector<std::string> Steps;
    // Each message handed to ReportFatalError. Its size shows how many fatal errors the run
    // reported.
    std::vector<std::string> Errors;
    // When set, CreateMainForm records its step and then throws, so the start fails before any
    // service is started.
    bool FormFails = false;
    // When set, RunMessageLoop records its step and then throws std::runtime_error, standing in
    // for a crash inside the loop.
    bool LoopThrows = false;

    // The callbacks capture this, so the recorder must outlive every run of the steps it builds.
    // ShowStartRefusal is left unset.
    TProgramSteps Build()
    {
        TProgramSteps S;
        // A factory of callbacks. Each callback it returns pushes the name it was made with; the
        // names are string literals, so the pointers stay valid.
        auto Record = [this](const char *AName) {
            return [this, AName] { Steps.push_back(AName); };
        };
        S.SetUpProcessWide = Record("set up");
        S.InitializeApplication = Record("application");
        // Records its step before throwing, so a failed start still shows "create form" in Steps.
        S.CreateMainForm = [this]() -> std::unique_ptr<QWidget> {
            Steps.push_back("create form");
            if (FormFails)
                throw EPosError("Unable to create the till data directory.");
            return std::make_unique<QWidget>();
        };
        S.StartLanAttendanceSync = Record("start lan attendance");
        S.StartBackOfficeSync = Record("start back office");
        S.StartLanPeerPresence = Record("start presence");
        S.RunMessageLoop = [this](QWidget &) {
            Steps.push_back("loop");
            if (LoopThrows)
                throw std::runtime_error("boom");
            return 0;
        };
        S.StopLanPeerPresence = Record("stop presence");
        S.StopBackOfficeSync = Record("stop back office");
        S.StopLanAttendanceSync = Record("stop lan attendance");
        S.TearDownProcessWide = Record("tear down");
        S.FinalizeApplication = Record("finalize application");
        // Only collects the message; the tests check both its text and how many were reported.
        S.ReportFatalError = [this](const std::string &AMessage) { Errors.push_back(AMessage); };
        return S;
    }
};

// Runs twice. A throwing loop must still stop the services in reverse order and tear everything
// down. It ends with exit code 1 and exactly one reported error, against 0 and none for a clean
// loop.
TEST(ProgramSequenceTest, ServicesStartInOrderAndStopInReverse)
{
    EnsureApplication();
    for (bool LoopThrows : {false, true}) {
        TRecorder Recorder;
        Recorder.LoopThrows = LoopThrows;
        const int ExitCode = RunProgramSequence(Recorder.Build());
        const std::vector<std::string> Expected = {"set up",
                                                   "application",
                                                   "create form",
                                                   "start lan attendance",
                                                   "start back office",
                                                   "start presence",
                                                   "loop",
                                                   "stop presence",
                                                   "stop back office",
                                                   "stop lan attendance",
                                                   "tear down",
                                                   "finalize application"};
        EXPECT_EQ(Recorder.Steps, Expected) << "loop throws: " << LoopThrows;
        EXPECT_EQ(ExitCode, LoopThrows ? 1 : 0);
        EXPECT_EQ(Recorder.Errors.size(), LoopThrows ? 1u : 0u);
    }
}

// A form that throws skips every service start and stop, while tear down and finalize still run.
// The EPosError text reaches ReportFatalError unchanged.
TEST(ProgramSequenceTest, FailedStartShowsNoWindowAndStartsNoService)
{
    EnsureApplication();
    TRecorder Recorder;
    Recorder.FormFails = true;
    EXPECT_NE(RunProgramSequence(Recorder.Build()), 0);
    const std::vector<std::string> Expected = {"set up", "application", "create form", "tear down",
                                               "finalize application"};
    EXPECT_EQ(Recorder.Steps, Expected);
    ASSERT_EQ(Recorder.Errors.size(), 1u);
    EXPECT_EQ(Recorder.Errors[0], "Unable to create the till data directory.");
}

// A kiosk shows no standard error: a second copy on the folder says so on the display too,
// after the reason is reported and before anything is torn down.
TEST(ProgramSequenceTest, AFailedStartIsShownAfterItIsReported)
{
    EnsureApplication();
    TRecorder Recorder;
    Recorder.FormFails = true;
    // Taken by value so ShowStartRefusal can be added to the steps Build produced.
    TProgramSteps Steps = Recorder.Build();
    // Writes the refusal into Steps, so the expected list fixes its place: after create form and
    // before tear down.
    Steps.ShowStartRefusal = [&Recorder](const std::string &AMessage) {
        Recorder.Steps.push_back("shown: " + AMessage);
    };
    // Exactly 1 here, where the previous test only checks for a nonzero code.
    EXPECT_EQ(RunProgramSequence(Steps), 1);
    const std::vector<std::string> Expected = {
        "set up",      "application",
        "create form", "shown: Unable to create the till data directory.",
        "tear down",   "finalize application"};
    EXPECT_EQ(Recorder.Steps, Expected);
    EXPECT_EQ(Recorder.Errors.size(), 1u);

    // The driver captures the text of the next message box into Text. The data-folder-in-use
    // refusal is therefore the one expected to open a box.
    TModalDriver Driver;
    QString Text;
    Driver.QueueMessageBox(&Text);
    ShowStartRefusal(TStore::DATA_DIR_IN_USE_MESSAGE);
    EXPECT_EQ(Text.toStdString(), "Another Zelko EPOS is already running on this data folder.");
    // Other refusals are for whoever reads the log; the driver fails a box left open.
    ShowStartRefusal("Unable to create the till data directory.");
}

TEST(ProgramSequenceTest, LanSyncThatCannotStartIsLoggedAndTheProgramGoesOn)
{
    // Setting LOCALAPPDATA to a plain file sends the LAN sync store to a folder that cannot exist.
    TTempDir Dir;
    // A file where the LAN sync database's folder would be: its store cannot open.
    WriteFileText(Dir.Path() + "blocked", "");
    setenv("LOCALAPPDATA", (Dir.Path() + "blocked").c_str(), 1);
    // Captures standard error from here on, so the warning the services write is caught.
    TStandardErrorCapture Errors;
    TStore Store(Dir.Path() + "till/");
    TTillServices Services(Store, SandboxPrinters());
    // A LAN sync that fails must not throw out of the start. No coordinator is left behind, and
    // only a warning is written.
    EXPECT_NO_THROW(Services.StartLanAttendanceSync());
    // Restored before the checks, so a failing expectation cannot leave the variable set for later
    // tests.
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(Services.LanSync().Coordinator(), nullptr);
    EXPECT_NE(Errors.Text().find("Zelko EPOS warning: the LAN attendance sync did not start: "),
              std::string::npos)
        << Errors.Text();
}

TEST(ProgramProcessTest, DataFolderThatCannotBeCreatedEndsTheProgram)
{
    TTempDir Dir;
    // CI runs as root, so a plain file in the way is what stops the folder.
    WriteFileText(Dir.Path() + "data", "not a folder");
    // Runs the real program in a child; the plain file named data blocks its data folder.
    const TChildResult Result = RunProgramCopy(Dir.Path());
    ASSERT_TRUE(Result.Exited);
    EXPECT_NE(Result.ExitCode, 0);
    EXPECT_NE(Result.StandardError.find("Unable to create the till data directory."),
              std::string::npos)
        << Result.StandardError;
}

TEST(ProgramProcessTest, NoDisplayToOpenIsOneLineAndExitCodeOne)
{
    TTempDir Dir;
    // Clears every variable the platform could use to find a display. Nothing else is set, and
    // nothing needs to be waited for.
    const TChildResult Result = RunProgramCopy(
        Dir.Path(), {}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(Result.Exited) << Result.StandardError;
    EXPECT_EQ(Result.ExitCode, 1);
    // The whole of standard error is compared, so the message must be its only output, as one line
    // ending in a newline.
    EXPECT_EQ(Result.StandardError, "Zelko EPOS found no display to open: start it on a screen, "
                                    "or set QT_QPA_PLATFORM (offscreen, vnc) for a virtual one.\n");
}

TEST(ProgramProcessTest, TerminateSignalRunsTheNormalStop)
{
    TTempDir Dir;
    // Stopped as soon as its data folder is ready, while it may still be starting up.
    const TChildResult Result =
        RunProgramCopy(Dir.Path(), [&Dir] { return ProgramDataReady(Dir.Path()); });
    ASSERT_TRUE(Result.Exited) << Result.StandardError;
    // Exit code 0, not a death by signal, shows that the terminate signal led to the normal stop.
    // The attendance database file is checked to exist.
    EXPECT_EQ(Result.ExitCode, 0) << Result.StandardError;
    EXPECT_TRUE(FileExists(Dir.Path() + "data/attendance.db"));
}

// Each test gets a fresh temporary folder and a store in it. TearDown releases the store before
// the folder member is destroyed.
class TMainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FStore = std::make_unique<TStore>(FDir.Path());
    }
    void TearDown() override { FStore.reset(); }
    TTempDir FDir;
    std::unique_ptr<TStore> FStore;
};

TEST_F(TMainFormTest, NewScreenShowsClerkNotSignedOn)
{
    TTillServices Services(*FStore, SandboxPrinters());
    TfrmMainPOS Form(*FStore, Services);
    // A fixed size gives the screenshot known dimensions.
    Form.resize(1024, 768);
    EXPECT_EQ(Form.windowTitle(), "Zelko EPOS");
    EXPECT_EQ(Form.palette().color(QPalette::Window), QColor(0x12, 0x17, 0x1F));
    EXPECT_EQ(Form.MessageBarText(), "CLERK NOT SIGNED ON");
    EXPECT_EQ(Form.MessageBarValue(), "");
    // Building the services and form leaves the attendance database connected.
    EXPECT_TRUE(FStore->Sql().GetConn(TDbKind::dbAttendance).Connected());
    // The grab must yield a non-null image; it is saved into the test's temporary folder as
    // start.png.
    const QImage Shot = Form.grab().toImage();
    EXPECT_FALSE(Shot.isNull());
    Shot.save(QString::fromStdString(FDir.Path() + "start.png"));
}

// The back-office link knows no LAN sync: an answer's provisioning reaches the coordinator only
// through the hooks the till's services give the link.
class TBackOfficeToLanTest : public TStoreTest {};

TEST_F(TBackOfficeToLanTest, AnswersLanProvisioningReachesTheCoordinatorThroughTheServices)
{
    EnsureApplication();
    TTempDir Local;
    // A fresh folder for the LAN sync store, so the coordinator can be created there.
    setenv("LOCALAPPDATA", Local.Path().c_str(), 1);
    TTillServiceOptions Options;
    Options.LanSyncServerPort = 0;
    TTillServices Services(Store(), SandboxPrinters(), Options);
    // Applies the same answer with the hooks given. The answer is accepted with no error whichever
    // hooks are used.
    const auto Answer = [this, &Services](const TBackOfficeLanHooks &ALan) {
        const char *Text = R"({"ok":true,"lan_sync":{"available":true,"protocol_version":2}})";
        const TBackOfficeAnswerResult Result =
            TBackOfficeAnswerApplier(Store(), Services.Printers(), ALan)
                .Apply(Text, TBackOfficeRequestFacts());
        EXPECT_TRUE(Result.Accepted);
        EXPECT_EQ(Result.Error, "");
    };
    // Empty hooks: the provisioning goes nowhere, so no error is recorded and no coordinator
    // exists.
    Answer(TBackOfficeLanHooks());
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("lan_attendance_last_error", "<none>"), "<none>");
    EXPECT_EQ(Services.LanSync().Coordinator(), nullptr);
    // The services' hooks create the coordinator, which rejects protocol version 2. Its error
    // lands in the settings while the answer itself is still accepted.
    Answer(Services.BackOffice().LanHooks());
    EXPECT_NE(Services.LanSync().Coordinator(), nullptr);
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("lan_attendance_last_error", "<none>"),
              "Unsupported LAN attendance provisioning version.");
    // Stopped before LOCALAPPDATA is unset, while the store's folder is still the one it started
    // with.
    Services.StopLanAttendanceSync();
    unsetenv("LOCALAPPDATA");
}

TEST_F(TBackOfficeToLanTest, AnAppliedDeploymentStartsPresenceAgain)
{
    EnsureApplication();
    TTillServices Services(Store(), SandboxPrinters());
    // Stopped first, so the state can only leave lppsInactive because of the applied answer.
    Services.StopPresence();
    ASSERT_EQ(Services.Presence().State(), lppsInactive);
    const TBackOfficeAnswerResult Result =
        TBackOfficeAnswerApplier(Store(), Services.Printers(), Services.BackOffice().LanHooks())
            .Apply(R"({"ok":true,"settings":{"deployment_id":10,"values":{}}})",
                   TBackOfficeRequestFacts());
    // An answer carrying a deployment_id counts as a change; on failure the message shows
    // Result.Error.
    EXPECT_TRUE(Result.Changed) << Result.Error;
    // Idle or running, as the identity of the machine allows, but started again.
    EXPECT_NE(Services.Presence().State(), lppsInactive);
}

// The card reader's clients get the transport the services were given, or a new real one each.
TEST_F(TBackOfficeToLanTest, CardReaderClientsGetTheGivenTransportOrANewRealOne)
{
    EnsureApplication();
    auto Given = std::make_shared<TSumUpCurlTransport>();
    TTillServiceOptions Options;
    // The option is a factory returning the same shared pointer on every call, so equality proves
    // it was used.
    Options.SumUpTransport = [Given] { return Given; };
    TTillServices WithFake(Store(), SandboxPrinters(), Options);
    EXPECT_EQ(WithFake.SumUpTransport()(), Given);

    TTillServices Real(Store(), SandboxPrinters());
    // With no option, each call builds a new transport: two calls give different pointers, and
    // both differ from Given.
    const std::shared_ptr<ISumUpHttpTransport> First = Real.SumUpTransport()();
    EXPECT_NE(First, Given);
    EXPECT_NE(First, Real.SumUpTransport()());
    EXPECT_NE(dynamic_cast<TSumUpCurlTransport *>(First.get()), nullptr);
}

TEST_F(TMainFormTest, MessageBarTitleIsUpperCased)
{
    TTillServices Services(*FStore, SandboxPrinters());
    TfrmMainPOS Form(*FStore, Services);
    // The title is upper-cased, while the value, pound sign included, is shown as given.
    Form.ShowMessageBar("Balance due", "£1.50");
    EXPECT_EQ(Form.MessageBarText(), "BALANCE DUE");
    EXPECT_EQ(Form.MessageBarValue(), "£1.50");
}

} // namespace
