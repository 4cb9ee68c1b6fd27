/*
 * TPanel keeps its colour in FColor and in the palette's Window role with auto-fill on, so Qt
 * paints the fill itself; TPaintPanel lets an owner's handler draw over that fill and take mouse
 * presses in place of QWidget's default handling.
 */
#include "uPanels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

TPanel::TPanel(QWidget *AParent, const QString &AName, const QColor &AColor) : QWidget(AParent)
{
    setObjectName(AName);
    setAutoFillBackground(true);
    SetColor(AColor);
}

void TPanel::SetColor(const QColor &AColor)
{
    FColor = AColor;
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, AColor);
    setPalette(Palette);
}

TPaintPanel::TPaintPanel(QWidget *AParent, const QString &AName, const QColor &AColor)
    : TPanel(AParent, AName, AColor)
{
}

void TPaintPanel::paintEvent(QPaintEvent *AEvent)
{
    QWidget::paintEvent(AEvent);
    // With no paint handler set, only the palette fill shows.
    if (!FOnPaint)
        return;
    QPainter Painter(this);
    FOnPaint(Painter);
}

void TPaintPanel::mousePressEvent(QMouseEvent *AEvent)
{
    if (FOnMouseDown)
        FOnMouseDown(AEvent);
    else
        QWidget::mousePressEvent(AEvent);
}
