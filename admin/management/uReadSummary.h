// The totals of the current trading period, shown read-only before an X or Z read completes.
// The window stores nothing; closing it in any way lets the till go on.
#pragma once

#include "uTillSessionRecords.h"

#include <QDialog>

#include <memory>
#include <string>

class TfrmReadSummary : public QDialog {
public:
    static std::unique_ptr<TfrmReadSummary> CreateSummary(QWidget *AOwner,
                                                          const std::string &ATitle,
                                                          const TPosReadSummary &ASummary,
                                                          const std::string &ACurrencyCode);

private:
    TfrmReadSummary(QWidget *AOwner, const std::string &ATitle, const TPosReadSummary &ASummary,
                    const std::string &ACurrencyCode);
};
