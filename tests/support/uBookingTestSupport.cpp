/*
 * Queues an action for the next modal, which must be the booking list: the last row whose column 2
 * equals AName becomes current, AThen queues what follows, and Arrived is pressed even when no row
 * matched.
 */
#include "uBookingTestSupport.h"

#include "uBookingDialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

void QueueBookingPick(TModalDriver &ADriver, const std::string &AName,
                      const std::function<void()> &AThen)
{
    ADriver.Queue([AName, AThen](QWidget *AModal) {
        auto *Form = dynamic_cast<TBookingListForm *>(AModal);
        ASSERT_NE(Form, nullptr);
        for (int Row = 0; Row < Form->Grid()->rowCount(); ++Row) {
            const QTableWidgetItem *Name = Form->Grid()->item(Row, 2);
            if (Name && Name->text().toStdString() == AName)
                Form->Grid()->setCurrentCell(Row, 0);
        }
        if (AThen)
            AThen();
        Form->ArrivedButton()->click();
    });
}
