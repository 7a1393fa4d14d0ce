#include "fakes/FakeResolver.h"

#include "platform/Endpoint.h"
#include "platform/Resolver.h"

bool platform::isNumericAddress(const std::string& text)
{
    return parseIpv4(text).value_or(kNoAddress) != kNoAddress;
}

std::optional<std::string> platform::lookUpHost(const std::string& name)
{
    return fake::hosts.contains(name) ? std::optional(fake::hosts[name]) : std::nullopt;
}
