// The one dark touch style every window of the till shares: the till screen, the sign-on
// keypad, the touch dialogs and the administration screens.
#pragma once

#include <QColor>

namespace TouchPalette {
inline const QColor Background(0x12, 0x17, 0x1F);
inline const QColor Field(0x1D, 0x23, 0x30);
inline const QColor Button(0x26, 0x2E, 0x40);
inline const QColor Primary(0x15, 0x95, 0xF8);
inline const QColor Key(0x48, 0x48, 0x48);
inline const QColor Text(0xFF, 0xFF, 0xFF);
inline const QColor MutedText(0xA0, 0xA7, 0xB5);
} // namespace TouchPalette
