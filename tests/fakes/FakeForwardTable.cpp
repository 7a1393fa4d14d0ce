#include "fakes/FakeForwardTable.h"

#include <algorithm>

namespace platform {
namespace {

constexpr SystemError kNotFound = 1168;
constexpr SystemError kAlreadyExists = 5010;

SystemError faultOf(fake::TableCall call)
{
    return fake::forwardTableFault ? fake::forwardTableFault(call) : 0;
}

auto findRoute(const ForwardRow& route)
{
    return std::find_if(fake::forwardTable.begin(), fake::forwardTable.end(),
                        [&](const ForwardRow& row) { return row.isSameRoute(route); });
}

} // namespace

ForwardTable readForwardTable()
{
    if (const SystemError error = faultOf(fake::TableCall::Read))
        return {error, {}};
    return {0, fake::forwardTable};
}

SystemError createForwardRow(const ForwardRow& row)
{
    if (const SystemError error = faultOf(fake::TableCall::Create))
        return error;
    if (findRoute(row) != fake::forwardTable.end())
        return kAlreadyExists;
    fake::forwardTable.push_back(row);
    return 0;
}

SystemError deleteForwardRow(const ForwardRow& row)
{
    if (const SystemError error = faultOf(fake::TableCall::Delete))
        return error;
    const auto found = findRoute(row);
    if (found == fake::forwardTable.end())
        return kNotFound;
    fake::forwardTable.erase(found);
    return 0;
}

} // namespace platform
