// The add-on picker: one button per add-on of a product, for the bill or for a price query.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QColor FORM_COLOR = TouchPalette::Background;
const QColor LIST_COLOR = TouchPalette::Field;
// Dynamic property holding each button's add-on id, read back by ModifierButtonClick.
const char *const TAG_PROPERTY = "tag";

std::string ModifierCaption(const TPosModifier &AModifier, const std::string &ACurrencyCode)
{
    // The caption is the id, three spaces and the name, then the price: a positive delta with a
    // plus sign, and a delta of zero or below shown as the zero amount with no sign.
    std::string Caption = std::to_string(AModifier.Id) + "   " + AModifier.Name;
    if (AModifier.PriceDelta > Currency())
        Caption += "  +" + Money(AModifier.PriceDelta, ACurrencyCode);
    else
        Caption += "  " + Money(Currency(), ACurrencyCode);
    if (ModifierIsOutOfStock(AModifier))
        Caption += "   OUT OF STOCK";
    return Caption;
}

} // namespace

TModifierPickerForm::TModifierPickerForm(TModifierPickerLinks ALinks, QWidget *AOwner,
                                         const std::string &AProductName,
                                         const TPosModifierArray &AModifiers, int32_t ABillLineId,
                                         TModifierAddedEvent AOnModifierAdded, bool APersist)
    : QDialog(AOwner), FLinks(std::move(ALinks)), FBillLineId(ABillLineId), FModifiers(AModifiers),
      FOnModifierAdded(std::move(AOnModifierAdded)), FPersist(APersist)
{
    setObjectName("ModifierPickerForm");
    setWindowTitle("Modifiers");
    ConfigureResponsiveDialog(this, 560, 620);
    SetTouchDialogColors(this, FORM_COLOR, Qt::white);
    setFont(TouchDialogFont("Segoe UI", 0));

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    auto *Heading = new QLabel(QString::fromStdString("Modifiers for " + AProductName), this);
    Heading->setObjectName("lblHeading");
    Heading->setFixedHeight(ScaleDipFor(this, 64));
    Heading->setAlignment(Qt::AlignCenter);
    Heading->setFont(TouchDialogFont("Segoe UI Semibold", 15));
    Layout->addWidget(Heading);

    FScroll = new QScrollArea(this);
    FScroll->setObjectName("FScroll");
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidgetResizable(false);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetTouchDialogColors(FScroll, LIST_COLOR, Qt::white);
    SetTouchDialogColors(FScroll->viewport(), LIST_COLOR, Qt::white);
    auto *Content = new QWidget;
    Content->setObjectName("pnlModifierButtons");
    SetTouchDialogColors(Content, LIST_COLOR, Qt::white);
    for (size_t Index = 0; Index < FModifiers.size(); ++Index) {
        const TPosModifier &Modifier = FModifiers[Index];
        // Buttons are placed once at 14 + 56 * index DIP and are 48 DIP high, leaving an 8-DIP gap
        // between rows; LayoutButtons later changes only their width.
        const int32_t Top = 14 + 56 * static_cast<int32_t>(Index);
        auto *Button = new QPushButton(
            QString::fromStdString(ModifierCaption(Modifier, FLinks.CurrencyCode)), Content);
        Button->setObjectName("btnModifier");
        Button->setProperty(TAG_PROPERTY, Modifier.Id);
        Button->setFont(TouchDialogFont("Segoe UI Semibold", 11));
        // Keeps a focused add-on button from becoming the dialog's default, so Return does not add
        // an add-on.
        Button->setAutoDefault(false);
        Button->setGeometry(ScaleDipFor(this, 18), ScaleDipFor(this, Top), ScaleDipFor(this, 500),
                            ScaleDipFor(this, 48));
        // Disabled from the list's stock when built; ModifierButtonClick checks the stored record
        // again on each tap.
        Button->setEnabled(!ModifierIsOutOfStock(Modifier));
        connect(Button, &QPushButton::clicked, this, [this, Button] {
            // A store failure is shown and the picker stays open for another tap.
            try {
                // Exceptions from FindModifier or AddToBillLine end up in the box below, not in
                // the dialog's event loop.
                ModifierButtonClick(Button);
            } catch (const std::exception &Error) {
                ShowTouchMessageBox(this, QMessageBox::Critical, PROGRAM_TITLE,
                                    QString::fromUtf8(Error.what()), QMessageBox::Ok);
            }
        });
        FButtons.push_back(Button);
    }
    FScroll->setWidget(Content);
    // The list takes all the height left by the fixed 64-DIP heading and the 100-DIP bottom strip.
    Layout->addWidget(FScroll, 1);

    auto *Bottom = new QWidget(this);
    Bottom->setObjectName("pnlBottom");
    Bottom->setFixedHeight(ScaleDipFor(this, 100));
    SetTouchDialogColors(Bottom, FORM_COLOR, Qt::white);
    auto *BottomLayout = new QVBoxLayout(Bottom);
    BottomLayout->setContentsMargins(0, 0, 0, 0);
    BottomLayout->setSpacing(0);
    FStatus = new QLabel("Tap modifiers to add them. Close when finished.", Bottom);
    FStatus->setObjectName("FStatus");
    FStatus->setFixedHeight(ScaleDipFor(this, 32));
    FStatus->setAlignment(Qt::AlignCenter);
    FStatus->setFont(TouchDialogFont("Segoe UI", 10));
    BottomLayout->addWidget(FStatus);
    BottomLayout->addStretch(1);
    auto *CloseRow = new QHBoxLayout;
    CloseRow->setContentsMargins(ScaleDipFor(this, 18), 0, ScaleDipFor(this, 18),
                                 ScaleDipFor(this, 12));
    auto *CloseButton = new QPushButton("Close", Bottom);
    CloseButton->setObjectName("btnClose");
    CloseButton->setFixedHeight(ScaleDipFor(this, 48));
    CloseButton->setAutoDefault(false);
    CloseRow->addWidget(CloseButton);
    BottomLayout->addLayout(CloseRow);
    Layout->addWidget(Bottom);
    // Close accepts and Escape rejects through QDialog; either way the callers read AddedCount,
    // not the dialog's result.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    // The viewport's width changes with the window and when the vertical scroll bar appears, so
    // the button widths are redone on each of its resizes.
    FScroll->viewport()->installEventFilter(this);
    LayoutButtons();
}

std::unique_ptr<TModifierPickerForm> TModifierPickerForm::CreateQuery(
    TModifierPickerLinks ALinks, QWidget *AOwner, const std::string &AProductName,
    const TPosModifierArray &AModifiers, TModifierQueryEvent AOnModifierQuery)
{
    auto Form = std::make_unique<TModifierPickerForm>(std::move(ALinks), AOwner, AProductName,
                                                      AModifiers, 0, nullptr, true);
    // Set after construction; the buttons and layout the constructor built do not depend on the
    // mode.
    Form->FQueryMode = true;
    Form->FOnModifierQuery = std::move(AOnModifierQuery);
    Form->FStatus->setText("Tap modifiers to update the price. Close when finished.");
    return Form;
}

bool TModifierPickerForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (FScroll && AWatched == FScroll->viewport() && AEvent->type() == QEvent::Resize)
        LayoutButtons();
    // The event is never consumed, so the viewport still handles its own resize.
    return QDialog::eventFilter(AWatched, AEvent);
}

void TModifierPickerForm::LayoutButtons()
{
    if (!FScroll || !FScroll->widget())
        return;
    const int32_t ClientWidth = FScroll->viewport()->width();
    // Each button spans the viewport less 18 DIP on each side but is never narrower than 180 DIP:
    // a 540-pixel viewport at scale 1 gives 504-pixel buttons.
    const int32_t Width = std::max(ScaleDipFor(this, 180), ClientWidth - ScaleDipFor(this, 36));
    int32_t Bottom = 0;
    for (QPushButton *Button : FButtons) {
        Button->resize(Width, Button->height());
        // The content is as tall as the lowest button reaches: three buttons end at 14 + 2 * 56 +
        // 48 = 174 DIP.
        Bottom = std::max(Bottom, Button->geometry().bottom() + 1);
    }
    // At least the viewport's width, so no strip of the viewport shows beside the content; wider
    // only when the 180-DIP minimum forces it.
    FScroll->widget()->resize(std::max(ClientWidth, Width + ScaleDipFor(this, 18)), Bottom);
}

void TModifierPickerForm::ModifierButtonClick(QPushButton *AButton)
{
    const int32_t ModifierId = AButton ? AButton->property(TAG_PROPERTY).toInt() : 0;
    if (ModifierId == 0 || !FLinks.FindModifier)
        return;
    // The list may be stale: stock is checked on the record as stored now.
    TPosModifier Modifier;
    // An add-on that is no longer stored is skipped without a message.
    if (!FLinks.FindModifier(ModifierId, Modifier))
        return;
    if (ModifierIsOutOfStock(Modifier)) {
        FStatus->setText(QString::fromStdString(Modifier.Name + " is out of stock."));
        return;
    }
    // Query mode counts the tap and reports the stored record but never touches a bill or closes
    // the picker.
    if (FQueryMode) {
        ++FAddedCount;
        FStatus->setText("Added: " + AButton->text());
        if (FOnModifierQuery)
            FOnModifierQuery(Modifier);
        return;
    }
    if (FBillLineId == 0)
        return;
    FLinks.AddToBillLine(FBillLineId, ModifierId);
    ++FAddedCount;
    FStatus->setText("Added: " + AButton->text());
    if (FOnModifierAdded)
        FOnModifierAdded(FBillLineId);
    // Without persist the picker closes after the first add-on is added.
    if (!FPersist)
        accept();
}

bool ShowModifierMenu(const TModifierPickerLinks &ALinks, const std::string &AProductName,
                      const TPosModifierArray &AModifiers, int32_t ABillLineId,
                      TModifierAddedEvent AOnModifierAdded, bool APersist)
{
    if (ABillLineId == 0 || AModifiers.empty())
        return false;
    TModifierPickerForm Form(ALinks, nullptr, AProductName, AModifiers, ABillLineId,
                             std::move(AOnModifierAdded), APersist);
    Form.exec();
    // Counts the add-ons added whether the picker closed by Close, by Escape or after a single
    // add.
    return Form.AddedCount() > 0;
}

bool ShowModifierQueryMenu(const TModifierPickerLinks &ALinks, const std::string &AProductName,
                           const TPosModifierArray &AModifiers,
                           TModifierQueryEvent AOnModifierQuery)
{
    if (AModifiers.empty())
        return false;
    std::unique_ptr<TModifierPickerForm> Form = TModifierPickerForm::CreateQuery(
        ALinks, nullptr, AProductName, AModifiers, std::move(AOnModifierQuery));
    Form->exec();
    // True once any tap was reported, however the picker was closed.
    return Form->AddedCount() > 0;
}
