#include "fakes/FakeAdapters.h"

std::optional<std::vector<platform::Adapter>> platform::readAdapters()
{
    return fake::adapters;
}
