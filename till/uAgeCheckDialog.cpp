/*
 * Builds and runs the age check form: a content panel of fixed size inside a scroll area, holding
 * a date of birth entry, a live age label, the ID seen and ID type choices, an ID number entry and
 * the decision buttons. EntryChanged recomputes the age from the clock and enables or clears the
 * ID fields whenever the date or the ID seen choice changes. The keyboard buttons fill the entries
 * through the on-screen keyboard. The decision buttons check the entries, build FDetails and
 * accept only when ValidateAgeCheck passes. InputAgeCheck runs the form modally and copies
 * FDetails out when it is accepted.
 */
#include "uAgeCheckDialog.h"

#include "uMoneyText.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// The content panel's design size, given both to ConfigureResponsiveDialog and, scaled by
// ScaleDipFor, to the panel's fixed size.
constexpr int CONTENT_WIDTH_DIP = 640;
constexpr int CONTENT_HEIGHT_DIP = 550;
constexpr int LABEL_LEFT_DIP = 20;
constexpr int LABEL_WIDTH_DIP = 560;
constexpr int LABEL_HEIGHT_DIP = 28;
constexpr int BUTTON_HEIGHT_DIP = 46;
// Index 1 of the "ID seen?" box is "Yes"; index 0 is the "Choose Yes or No" placeholder.
constexpr int ID_SEEN_YES = 1;
// Indexes in the ID type box; index 0, "No number recorded", leaves IdType at its default.
constexpr int ID_TYPE_PASSPORT = 1;
constexpr int ID_TYPE_DRIVING_LICENCE = 2;

// Drops every '/', so "01/02/2000" becomes "01022000", the DDMMYYYY form the date keyboard asks
// for.
std::string WithoutSlashes(const std::string &AText)
{
    std::string Result;
    for (const char Char : AText)
        if (Char != '/')
            Result += Char;
    return Result;
}

// The first AMax whole UTF-8 characters.
std::string FirstCharacters(const std::string &AText, size_t AMax)
{
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx) as a new character and
    // cuts just before character AMax+1; "héllo" with AMax 2 returns "hé" (3 bytes), and text of
    // at most AMax characters is returned whole.
    size_t Count = 0;
    for (size_t Index = 0; Index < AText.size(); ++Index)
        if ((static_cast<unsigned char>(AText[Index]) & 0xC0) != 0x80 && ++Count > AMax)
            return AText.substr(0, Index);
    return AText;
}

} // namespace

// Keeps a reference to AClock without copying it, then builds every widget at once.
TAgeCheckForm::TAgeCheckForm(const IClock &AClock, QWidget *AOwner)
    : QDialog(AOwner), FClock(AClock)
{
    CreateAgeCheck();
}

void TAgeCheckForm::CreateAgeCheck()
{
    setObjectName("frmAgeCheck");
    setWindowTitle("Record age check");
    setFont(TouchDialogFont("Segoe UI", 12));
    // The till's own frame draws the title, so it shows with or without a window manager.
    ConfigureResponsiveDialog(this, CONTENT_WIDTH_DIP, CONTENT_HEIGHT_DIP);

    FScroll = new QScrollArea(this);
    FScroll->setObjectName("scrAgeCheck");
    FScroll->setFrameShape(QFrame::NoFrame);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FScroll);
    // The scroll box takes the window's size before the content goes in: scroll bars shown
    // for a passing smaller size would stay on.
    Layout->activate();
    FContent = new QWidget;
    FContent->setObjectName("pnlAgeCheck");
    // Fixed at the design size scaled for this window; when the window is smaller than this, the
    // scroll area scrolls.
    FContent->setFixedSize(ScaleDipFor(this, CONTENT_WIDTH_DIP),
                           ScaleDipFor(this, CONTENT_HEIGHT_DIP));

    // Scales every design coordinate with ScaleDipFor for this window before placing the widget.
    const auto Place = [this](QWidget *AWidget, int ALeft, int ATop, int AWidth, int AHeight) {
        AWidget->setGeometry(ScaleDipFor(this, ALeft), ScaleDipFor(this, ATop),
                             ScaleDipFor(this, AWidth), ScaleDipFor(this, AHeight));
    };

    AddLabel("Date of birth (DD/MM/YYYY or DDMMYYYY)", 18);
    FDob = new QLineEdit(FContent);
    FDob->setObjectName("edtDob");
    // Ten characters fit DD/MM/YYYY with both slashes.
    FDob->setMaxLength(10);
    Place(FDob, 20, 50, 330, 36);
    AddButton("Enter date", 370, 46, 245, [this] {
        KeyboardClick(0);
    })->setObjectName("btnEnterDate");

    FAge = new QLabel("Age: enter date of birth", FContent);
    FAge->setObjectName("lblAge");
    QFont AgeFont = font();
    AgeFont.setBold(true);
    AgeFont.setPointSize(16);
    FAge->setFont(AgeFont);
    Place(FAge, 20, 106, 580, 35);

    AddLabel("ID seen?", 151);
    FIdSeen = new QComboBox(FContent);
    FIdSeen->setObjectName("cmbIdSeen");
    FIdSeen->addItems({"Choose Yes or No", "Yes", "No"});
    Place(FIdSeen, 20, 183, 595, 36);

    AddLabel("ID type (optional unless entering a number)", 233);
    FIdType = new QComboBox(FContent);
    FIdType->setObjectName("cmbIdType");
    FIdType->addItems({"No number recorded", "Passport", "Driving licence"});
    Place(FIdType, 20, 265, 595, 36);

    AddLabel("Passport or driving licence number (optional)", 315);
    FIdNumber = new QLineEdit(FContent);
    FIdNumber->setObjectName("edtIdNumber");
    FIdNumber->setMaxLength(AGE_CHECK_ID_NUMBER_MAX_CHARS);
    Place(FIdNumber, 20, 347, 330, 36);
    // Kept as a member so that EntryChanged can enable it together with the other ID fields.
    FIdKeyboard = AddButton("Enter number", 370, 343, 245, [this] { KeyboardClick(1); });
    FIdKeyboard->setObjectName("btnEnterNumber");

    AddLabel("Choose the service decision to save this record.", 410);
    AddButton("Service refused", 20, 450, 290, [this] {
        DecisionClick(0);
    })->setObjectName("btnServiceRefused");
    AddButton("Service approved", 325, 450, 290, [this] {
        DecisionClick(1);
    })->setObjectName("btnServiceApproved");
    // QDialog answers Escape with reject, which is what Cancel does.
    AddButton("Cancel", 450, 502, 165, [this] { reject(); })->setObjectName("btnCancel");

    // The panel goes into the scroll area only after all its children exist.
    FScroll->setWidget(FContent);
    connect(FDob, &QLineEdit::textChanged, this, [this] { EntryChanged(); });
    connect(FIdSeen, &QComboBox::currentIndexChanged, this, [this] { EntryChanged(); });
    // Runs once at the start, so the age label shows its prompt and, with index 0 not being "Yes",
    // the ID fields start disabled.
    EntryChanged();
}

QPushButton *TAgeCheckForm::AddButton(const QString &AText, int ALeft, int ATop, int AWidth,
                                      std::function<void()> AOnClick)
{
    auto *Button = new QPushButton(AText, FContent);
    // Enter in the edits must not choose a decision by itself.
    Button->setAutoDefault(false);
    Button->setGeometry(ScaleDipFor(this, ALeft), ScaleDipFor(this, ATop),
                        ScaleDipFor(this, AWidth), ScaleDipFor(this, BUTTON_HEIGHT_DIP));
    // The callback moves into the slot lambda, so each button holds its own copy.
    connect(Button, &QPushButton::clicked, this, [OnClick = std::move(AOnClick)] { OnClick(); });
    return Button;
}

QLabel *TAgeCheckForm::AddLabel(const QString &AText, int ATop)
{
    auto *Label = new QLabel(AText, FContent);
    // All labels share the same left edge, width and height; only the top changes.
    Label->setGeometry(ScaleDipFor(this, LABEL_LEFT_DIP), ScaleDipFor(this, ATop),
                       ScaleDipFor(this, LABEL_WIDTH_DIP), ScaleDipFor(this, LABEL_HEIGHT_DIP));
    return Label;
}

void TAgeCheckForm::EntryChanged()
{
    // Today is read on every change, so an open form follows the clock.
    const TDateTimeParts Today = FClock.NowLocal();
    TDateTimeParts Born;
    // The age shows only for a date that parses and whose formatted text is not after today's;
    // otherwise the invalid-date text shows.
    if (TryAgeCheckDate(FDob->text().toStdString(), Born) &&
        FormatDateText(Born) <= FormatDateText(Today))
        FAge->setText("Age: " + QString::number(AgeOnDate(Born, Today)) + " years");
    else
        FAge->setText("Age: enter a valid date of birth");

    const bool IdSeen = FIdSeen->currentIndex() == ID_SEEN_YES;
    FIdType->setEnabled(IdSeen);
    FIdNumber->setEnabled(IdSeen);
    FIdKeyboard->setEnabled(IdSeen);
    // Choosing No or the placeholder resets the type to "No number recorded" and empties the
    // number, so the values in disabled fields never reach the record.
    if (!IdSeen) {
        FIdType->setCurrentIndex(0);
        FIdNumber->clear();
    }
}

void TAgeCheckForm::KeyboardClick(int ATag)
{
    std::string Value;
    if (ATag == 0) {
        // The date keyboard starts from the current entry with its slashes removed; a confirmed
        // answer replaces the entry as typed, and a cancel leaves it unchanged.
        if (InputTextKeyboard("Date of birth - DDMMYYYY",
                              WithoutSlashes(FDob->text().toStdString()), Value))
            FDob->setText(QString::fromStdString(Value));
        return;
    }
    // A confirmed ID number is cut to at most AGE_CHECK_ID_NUMBER_MAX_CHARS whole characters
    // before it goes into the entry.
    if (InputTextKeyboard("ID number (optional)", FIdNumber->text().toStdString(), Value))
        FIdNumber->setText(
            QString::fromStdString(FirstCharacters(Value, AGE_CHECK_ID_NUMBER_MAX_CHARS)));
}

void TAgeCheckForm::DecisionClick(int ATag)
{
    TDateTimeParts Born;
    // The checks run in order (date, then the ID seen choice, then the full rules), and the first
    // failure shows a warning and leaves the form open.
    if (!TryAgeCheckDate(FDob->text().toStdString(), Born)) {
        ShowWarning("Enter a valid date of birth as DD/MM/YYYY.");
        return;
    }
    if (FIdSeen->currentIndex() == 0) {
        ShowWarning("Choose Yes or No for ID seen.");
        return;
    }
    // Reset on each attempt, so fields from an earlier failed attempt do not carry over.
    FDetails = TAgeCheckDetails();
    FDetails.DateOfBirth = Born;
    FDetails.IdSeen = FIdSeen->currentIndex() == ID_SEEN_YES;
    if (FIdType->currentIndex() == ID_TYPE_PASSPORT)
        FDetails.IdType = AGE_CHECK_ID_PASSPORT;
    else if (FIdType->currentIndex() == ID_TYPE_DRIVING_LICENCE)
        FDetails.IdType = AGE_CHECK_ID_DRIVING_LICENCE;
    FDetails.IdNumber = TrimText(FIdNumber->text().toStdString());
    FDetails.Outcome = ATag == 1 ? AGE_CHECK_APPROVED : AGE_CHECK_REFUSED;
    std::string Error;
    // Judges the whole record against the clock's current time, and its error text is shown as
    // given.
    if (!ValidateAgeCheck(FDetails, FClock.NowLocal(), Error)) {
        ShowWarning(Error);
        return;
    }
    accept();
}

void TAgeCheckForm::ShowWarning(const std::string &AText)
{
    // Uses the form's title as the title of the warning box.
    ShowTouchMessageBox(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

bool InputAgeCheck(const IClock &AClock, TAgeCheckDetails &ADetails)
{
    // The form has no parent and is deleted on return, after Details has been copied out.
    const auto Form = std::make_unique<TAgeCheckForm>(AClock);
    if (Form->exec() != QDialog::Accepted)
        return false;
    ADetails = Form->Details();
    return true;
}
