/*
 * The last-input tick is stamped by an application-wide event filter that reacts to key, mouse,
 * wheel, touch and tablet events. Idle time is then the wrapping difference of two 32-bit ticks
 * taken on the same clock.
 */
#include "uIdleInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace {

class TIdleInputFilter : public QObject {
public:
    explicit TIdleInputFilter(std::function<void()> AOnInput) : FOnInput(std::move(AOnInput)) {}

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
            FOnInput();
            break;
        default:
            break;
        }
        // Every event is passed on unchanged; the filter only watches.
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FOnInput;
};

} // namespace

TIdleInput::TIdleInput(const IClock &AClock) : FClock(AClock)
{
}

// Qt takes a deleted filter off the application's list by itself.
TIdleInput::~TIdleInput() = default;

void TIdleInput::Install()
{
    QCoreApplication *Application = QCoreApplication::instance();
    // Without an application object, or once a filter exists, this does nothing, so at most one
    // filter is installed.
    if (!Application || FFilter)
        return;
    FFilter = std::make_unique<TIdleInputFilter>([this] { Stamp(); });
    Application->installEventFilter(FFilter.get());
    // Stamping now makes idle time count from installation rather than from tick 0.
    Stamp();
}

bool TIdleInput::LastInputTick(uint32_t &ATick) const
{
    // ATick is zeroed even when false is returned.
    ATick = 0;
    if (!FFilter)
        return false;
    ATick = FLastInputTick;
    return true;
}

uint32_t TIdleInput::CurrentInputTick() const
{
    // Masking keeps the low 32 bits: a tick of 4294967396 (2^32 + 100) becomes 100.
    return static_cast<uint32_t>(static_cast<uint64_t>(FClock.TickMs()) & 0xFFFFFFFFu);
}

uint32_t IdleMillisecondsSince(uint32_t ALastInputTick, uint32_t ANowTick)
{
    // Unsigned arithmetic wraps modulo 2^32.
    return ANowTick - ALastInputTick;
}
