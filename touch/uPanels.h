// Plain panels of the till screen: a coloured panel, one painted by its owner, edge alignment
// of child controls, and the fonts and sizes every till region shares.
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QMouseEvent;

// Where a control sits in its parent: stacked against an edge, filling what is left, or
// placed by hand. The edges are served in this order, each kind in creation order.
enum TAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

// Room kept free around an aligned control.
struct TBorderSpacing {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

struct TAlignInfo {
    TAlign Align = alNone;
    TBorderSpacing Spacing;
};
Q_DECLARE_METATYPE(TAlignInfo)

void SetAlign(QWidget *AControl, TAlign AAlign, const TBorderSpacing &ASpacing = {});
void SetBorderSpacing(QWidget *AControl, const TBorderSpacing &ASpacing);
TAlignInfo AlignInfoOf(const QWidget *AControl);
// Places the aligned children of AParent within its client area, then those of every panel
// below it. An aligned control that is hidden takes no room.
void AlignControls(QWidget *AParent);
// Sets the height of an aligned control and realigns its parent at once.
void SetAlignedHeight(QWidget *AControl, int AHeight);

// A caption kept with a control (the toolkit's hint), never shown as a tooltip.
void SetHintText(QWidget *AControl, const QString &AText);
QString HintText(const QWidget *AControl);
void SetTag(QWidget *AControl, int ATag);
int TagOf(const QWidget *AControl);

// Qt's logical pixels already are 96-per-inch units, so a DIP needs no scaling of its own.
inline int Dip(int AValue)
{
    return AValue;
}

// The till's two faces; a face the system lacks is substituted by the toolkit.
QFont UiFont(int APointSize, bool ABold = false);
QFont SemiboldUiFont(int APointSize);
void SetTextColor(QWidget *AControl, const QColor &AColor);
QLabel *CreateLabel(QWidget *AParent, const QString &AName, const QFont &AFont,
                    const QColor &AColor, Qt::Alignment AAlignment);

// A panel with no bevel, filled with one colour; it keeps its aligned children in place and
// swallows presses, so what lies beneath never sees them.
class TPanel : public QWidget {
public:
    using TClickHandler = std::function<void()>;

    explicit TPanel(QWidget *AParent, const QString &AName, const QColor &AColor);
    void SetColor(const QColor &AColor);
    QColor Color() const { return FColor; }
    // A left press released inside the panel.
    void SetClickHandler(TClickHandler AHandler) { FOnClick = std::move(AHandler); }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    QColor FColor;
    TClickHandler FOnClick;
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
