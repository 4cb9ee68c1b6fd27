// The till's face of what background work (the back-office sync, its online-order printing)
// has to tell the clerk. The box is shown and the work goes on: a sync cycle never waits for
// the clerk to tap OK. One box at a time; a notice that comes while it shows goes to the log.
#pragma once

#include "uBackOfficeNotice.h"

#include <QMessageBox>
#include <QPointer>

#include <string>

class TBackgroundNoticeBox {
public:
    TBackgroundNoticeBox() = default;
    // The box closes with its owner, so no window outlives a stopping till.
    ~TBackgroundNoticeBox();
    TBackgroundNoticeBox(const TBackgroundNoticeBox &) = delete;
    TBackgroundNoticeBox &operator=(const TBackgroundNoticeBox &) = delete;

    // A warning or an error box with the notice's title and text and an OK, in front of the
    // screen; returns at once. While another shows, the notice goes to the log as one line
    // after its source.
    void Show(TBackOfficeNoticeLevel ALevel, const std::string &ATitle, const std::string &AText,
              const std::string &ASource = "Back Office sync");
    // The box on show, or none.
    QMessageBox *Box() const { return FBox; }
    // Hands notices to Show for as long as this object lives.
    TBackOfficeNotify Notify();

private:
    QPointer<QMessageBox> FBox;
};
