#include "uApplicationSettings.h"

#include <QFont>
#include <QStringList>

#include <clocale>

void InstallUiFontSubstitutes()
{
    // Open Sans is close to Segoe UI's widths, so captions fit their tiles as designed;
    // DejaVu Sans is the last resort that every machine of ours has.
    QFont::insertSubstitutions("Segoe UI", {"Open Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Segoe UI Semibold",
                               {"Open Sans Semibold", "Open Sans", "DejaVu Sans"});
    // Read-only text windows line their columns up in Consolas.
    QFont::insertSubstitutions("Consolas", {"DejaVu Sans Mono"});
}

void KeepCNumberFormat()
{
    std::setlocale(LC_NUMERIC, "C");
}
