// Plain panels of the till screen: a coloured panel, and one painted by its owner.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;
class QMouseEvent;

// A panel with no bevel, filled with one colour.
class TPanel : public QWidget {
public:
    explicit TPanel(QWidget *AParent, const QString &AName, const QColor &AColor);
    void SetColor(const QColor &AColor);
    QColor Color() const { return FColor; }

private:
    QColor FColor;
};

// An owner-drawn panel: the owner paints it and takes its mouse presses.
class TPaintPanel : public TPanel {
public:
    using TPaintHandler = std::function<void(QPainter &)>;
    using TMouseHandler = std::function<void(QMouseEvent *)>;

    TPaintPanel(QWidget *AParent, const QString &AName, const QColor &AColor);
    void SetPaintHandler(TPaintHandler AHandler) { FOnPaint = std::move(AHandler); }
    void SetMouseDownHandler(TMouseHandler AHandler) { FOnMouseDown = std::move(AHandler); }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;

private:
    TPaintHandler FOnPaint;
    TMouseHandler FOnMouseDown;
};
