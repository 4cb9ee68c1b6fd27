#include "uIdleInput.h"

#include "uClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace {

uint32_t GLastInputTick = 0;

class TIdleInputFilter : public QObject {
public:
    explicit TIdleInputFilter(QObject *AParent) : QObject(AParent) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            GLastInputTick = CurrentInputTick();
            break;
        default:
            break;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
};

// Owned by the application object, so it goes with it.
QPointer<TIdleInputFilter> GFilter;

} // namespace

void InstallIdleInputFilter()
{
    QCoreApplication *Application = QCoreApplication::instance();
    if (!Application || GFilter)
        return;
    GFilter = new TIdleInputFilter(Application);
    Application->installEventFilter(GFilter);
    GLastInputTick = CurrentInputTick();
}

bool LastInputTick(uint32_t &ATick)
{
    ATick = 0;
    if (!GFilter)
        return false;
    ATick = GLastInputTick;
    return true;
}

uint32_t CurrentInputTick()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(Clock().TickMs()) & 0xFFFFFFFFu);
}

uint32_t IdleMillisecondsSince(uint32_t ALastInputTick, uint32_t ANowTick)
{
    // Unsigned arithmetic wraps modulo 2^32.
    return ANowTick - ALastInputTick;
}
