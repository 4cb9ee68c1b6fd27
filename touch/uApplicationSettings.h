// Application-wide settings of the widget toolkit: stand-in fonts and the number format.
#pragma once

// Call once after the application object exists.
void InstallUiFontSubstitutes();

// The application object adopts the user's locale for the C library; numbers written by our
// own code (stored settings, receipts) must keep the full stop whatever the regional settings,
// so the C library's number format goes back to "C". Screens ask QLocale where they want the
// regional separator.
void KeepCNumberFormat();
