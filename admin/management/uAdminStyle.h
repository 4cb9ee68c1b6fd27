// The one look of the administration dialogs: the dark touch palette, "Segoe UI" text and
// buttons no smaller than a finger. A dialog creates its form empty, calls StyleDialog before
// adding anything, places its controls on the form's client (DialogClient) with bounds in
// 96-DPI units, then styles each control. The style operations set appearance only.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// Caption, centred, sizeable with a scrolling client, 96-DPI design size AWidth x AHeight,
// minimum 320 x 240, the palette and font, then the responsive fit with touch metrics.
void StyleDialog(QWidget *AForm, const QString &ACaption, int32_t AWidth, int32_t AHeight);
// Own font "Segoe UI", white; bounds (AX, AY, AWidth, 20).
void StyleLabel(QLabel *ALabel, const QString &ACaption, int32_t AX, int32_t AY, int32_t AWidth);
// An 18 x 24 box with no text of its own: AddCheckBoxLabel carries the caption, so ACaption
// and AWidth are not used.
void StyleCheckBox(QCheckBox *ACheckBox, const QString &ACaption, int32_t AX, int32_t AY,
                   int32_t AWidth);
// A new label on AParent, styled as StyleLabel does; AParent owns it.
QLabel *AddCheckBoxLabel(QWidget *AParent, const QString &ACaption, int32_t AX, int32_t AY,
                         int32_t AWidth);
// A styled box named AName with its caption 22 DIP to its right, named "lbl" and AName
// without its "chk"; a tap on the caption ticks the enabled box, as a finger expects.
QCheckBox *AddCaptionedCheckBox(QWidget *AParent, const QString &AName, const QString &ACaption,
                                int32_t AX, int32_t AY, int32_t ALabelWidth);
void StyleEdit(QLineEdit *AEdit);
// A drop-down list: only listed items can be chosen. The items and selection stay as they are.
void StyleCombo(QComboBox *ACombo);
// "Segoe UI Semibold" 11 point, blue when primary; a button not placed by a layout is raised
// to 48 DIP of its form's monitor (48 pixels while it has no form).
void StyleActionButton(QPushButton *AButton, const QString &ACaption, bool APrimary);
// A new styled button named AName on AParent at its bounds in 96-DPI units.
QPushButton *AddActionButton(QWidget *AParent, const QString &AName, const QString &ACaption,
                             int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight,
                             bool APrimary);

// A dialog's heading: "Segoe UI Semibold" 16 point, white, AWidth x 28 at (AX, AY).
QLabel *AddDialogHeading(QWidget *AParent, const QString &AName, const QString &ACaption,
                         int32_t AX, int32_t AY, int32_t AWidth);
// A read-only text window in the monospaced font, single border, no word wrap, white on the
// field colour; a vertical scroll bar always, a horizontal one too with AHorizontalBar.
QPlainTextEdit *AddReadOnlyText(QWidget *AParent, const QString &AName, int32_t AX, int32_t AY,
                                int32_t AWidth, int32_t AHeight, int APointSize,
                                bool AHorizontalBar);

// The largest client a styled dialog has on AForm's monitor, in 96-DPI units: the work area
// less the margins the fit keeps and the till's frame. A dialog whose design size is larger
// lays its controls out more tightly instead of making the clerk scroll to them.
QSize DialogRoom(const QWidget *AForm);
bool DialogRoomFor(const QWidget *AForm, int32_t AWidth, int32_t AHeight);
// Moves the controls of AFrom whose top lies in [ATop, ABottom) (96-DPI units) onto ATo (which
// may be AFrom), shifted by (ADeltaX, ADeltaY): a long form folds its lower rows into a column
// beside the upper ones or onto a tab page.
void MoveControlBand(QWidget *AFrom, int32_t ATop, int32_t ABottom, QWidget *ATo, int32_t ADeltaX,
                     int32_t ADeltaY);

// A tab control in the dialogs' look: light tabs a finger can hit above the dark pages.
QTabWidget *AddTabs(QWidget *AParent, const QString &AName, int32_t AX, int32_t AY, int32_t AWidth,
                    int32_t AHeight);
// A dark page added to ATabs under ACaption.
QWidget *AddTabPage(QTabWidget *ATabs, const QString &AName, const QString &ACaption);

// The scrolling client StyleDialog gave the form, where the dialog's controls go; the form
// itself when it was not styled.
QWidget *DialogClient(QWidget *AForm);
// Bounds given in 96-DPI units, set in pixels of the control's monitor.
void SetDipBounds(QWidget *AControl, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight);

// What the dialogs set on top of the style operations (headings and notes use the touch
// fonts and SetTextColor): read-only text windows in "Consolas", which the font substitutes
// give a monospaced stand-in.
QFont MonospacedFont(int APointSize);

namespace AdminPalette {
// Secondary explanatory text.
inline const QColor NoteText(0xC0, 0xC0, 0xC0);
// The hint an empty edit box shows, dimmer than anything typed.
inline const QColor HintText(0x6E, 0x76, 0x87);
} // namespace AdminPalette
