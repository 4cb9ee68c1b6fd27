// Scrolling by dragging the content itself, with a flick carrying on and slowing down, for a
// finger on a touch screen (which the toolkit turns into the left mouse button) or a mouse.
// A press that moves no further than a finger's wobble stays a press: buttons, rows and cells
// under it work as before.
#pragma once

class QAbstractScrollArea;

// Lets AArea scroll by dragging its content, its bars staying as they are. Calling it again
// does nothing; an area opted out with KeepScrollingByBarsOnly is left alone.
void EnableKineticScroll(QAbstractScrollArea *AArea);
// For an area whose content takes drags itself (moving buttons on a grid): only its bars
// scroll it.
void KeepScrollingByBarsOnly(QAbstractScrollArea *AArea);
bool KineticScrollEnabled(const QAbstractScrollArea *AArea);
