#include "fakes/FakeClock.h"

WallTime platform::now()
{
    return fake::time;
}

uint32_t platform::tickCount()
{
    return static_cast<uint32_t>(fake::time.time_since_epoch() / 1ms);
}

void platform::sleepFor(Millis duration)
{
    if (fake::onSleep)
        fake::onSleep(duration);
    else
        fake::time += duration;
}
