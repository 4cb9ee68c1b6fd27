// The booking list: the site's bookings in time order, the selected one's details and
// pre-ordered items, and the choice of the booking whose party has arrived. Light default
// colours, like the other paper-style forms.
#pragma once

#include <QDialog>

#include <nlohmann/json.hpp>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TStore;

class TBookingListForm : public QDialog {
public:
    // ABookings stays the caller's and must outlive the form.
    TBookingListForm(TStore &AStore, QWidget *AOwner, const nlohmann::ordered_json &ABookings);

    void GridSelection(int ACol, int ARow);
    void SelectionChanged();
    // The booking row chosen, counted from 1; 0 without one.
    int CurrentBookingRow() const;

    QTableWidget *Grid() const { return FGrid; }
    QPlainTextEdit *Details() const { return FDetails; }
    QPushButton *ArrivedButton() const { return FArrived; }

private:
    void CreateList();
    void FillGrid();

    TStore &FStore;
    const nlohmann::ordered_json &FBookings;
    QLabel *FHeader = nullptr;
    QTableWidget *FGrid = nullptr;
    QPlainTextEdit *FDetails = nullptr;
    QPushButton *FArrived = nullptr;
    QPushButton *FClose = nullptr;
};

// Shows the list modally; true with a copy of the chosen booking when the clerk pressed
// "Arrived / open bill" on one.
bool SelectBookingArrival(TStore &AStore, const nlohmann::ordered_json &ABookings,
                          nlohmann::ordered_json &ABooking);
