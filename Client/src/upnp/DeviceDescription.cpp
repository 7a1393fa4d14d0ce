// The router's description of itself: a gateway device holds a WAN device, that a connection device, and that the
// service that maps ports.
#include "upnp/CNatClient.h"

#include "base/Log.h"
#include "upnp/XMLNode.h"

#include <algorithm>

namespace {

/// One step down the description. The texts are what hosts know, oddities included.
struct Level {
    std::string_view deviceType;
    const char* noDevice;
    std::string_view list;
    const char* noList;
};

constexpr Level kWayToServices[] = {
    {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
     "Fail to find device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n", "deviceList",
     " Fail to find deviceList of device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n"},
    {"urn:schemas-upnp-org:device:WANDevice:1", "Fail to find device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n",
     "deviceList", " Fail to find deviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
    {"urn:schemas-upnp-org:device:WANConnectionDevice:1",
     "Fail to find device \"urn:schemas-upnp-org:device:WANConnectionDevice:1\"\n", "serviceList",
     " Fail to find serviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
};

constexpr std::string_view kWanIpService = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr std::string_view kWanPppService = "urn:schemas-upnp-org:service:WANPPPConnection:1";

/// The first child called `name` whose own child `typeName` holds one of the types.
XMLNode findByType(const XMLNode& list, std::string_view name, std::string_view typeName,
                   std::initializer_list<std::string_view> types)
{
    for (int position = 0;;) {
        XMLNode entry = list.findChild(name, &position);
        if (entry.isEmpty() || std::count(types.begin(), types.end(), entry.findChild(typeName).text()) > 0)
            return entry;
    }
}

/// Scheme, host and port of an "http://" URL; empty when it has no path.
std::string_view originOf(std::string_view url)
{
    const size_t slash = url.find('/', std::string_view("http://").size());
    return slash == std::string_view::npos ? "" : url.substr(0, slash);
}

std::string absoluteUrl(std::string_view base, std::string_view url)
{
    if (url.find("http://") != std::string_view::npos || url.find("HTTP://") != std::string_view::npos)
        return std::string(url);
    if (url.empty())
        return std::string(base);

    while (base.ends_with('/'))
        base.remove_suffix(1);
    while (url.starts_with('/'))
        url.remove_prefix(1);
    return std::string(base).append(1, '/').append(url);
}

} // namespace

bool CNatClient::get_description()
{
    const auto url = connectTo(describe_url);
    if (!url)
        return false;

    const std::string request =
        formatText("GET %s HTTP/1.1\r\nHost: %s:%d\r\n\r\n", url->path.c_str(), url->host.c_str(), url->port);
    DebugLog("UPNP Description Request: \n%s \n", request.c_str());
    m_results.device_xml = exchange(request, kLongestDescription);
    DebugLog("UPNP Description Result: \n%s \n", m_results.device_xml.c_str());
    return true;
}

bool CNatClient::parser_description()
{
    const XMLNode root = XMLNode::parseText(m_results.device_xml.c_str(), "root");
    if (root.isEmpty())
        return fail("The device descripe XML file is not a valid XML file. Cann't find root element.\n");

    base_URL = root.findChild("URLBase").text();
    if (base_URL.empty())
        base_URL = originOf(describe_url);
    if (base_URL.empty())
        return fail("Fail to get base_URL from XMLNode \"URLBase\" or describe_url.\n");

    XMLNode list = root;
    for (const Level& level : kWayToServices) {
        const XMLNode device = findByType(list, "device", "deviceType", {level.deviceType});
        if (device.isEmpty())
            return fail(level.noDevice);
        list = device.findChild(level.list);
        if (list.isEmpty())
            return fail(level.noList);
    }

    const XMLNode service = findByType(list, "service", "serviceType", {kWanIpService, kWanPppService});
    if (service.isEmpty())
        return fail("can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n");

    wan_service = service.findChild("serviceType").text();
    action_url = absoluteUrl(base_URL, service.findChild("controlURL").text());
    m_results.state = NatState::ServiceFound;
    return true;
}
