#include "crash/GuardedEntry.h"

uint32_t runGuarded(const char*, const std::function<uint32_t()>& body)
{
    return body();
}
