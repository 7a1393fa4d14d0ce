// The SOAP actions of the router's WAN connection service. Each request has a connection of its own.
#include "upnp/CNatClient.h"

#include "base/Text.h"
#include "upnp/Countdown.h"
#include "upnp/XMLNode.h"

#include <cstdio>

namespace {

std::string soapRequest(const CNatClient::Url& url, const char* service, const char* action, const char* arguments)
{
    const std::string envelope = formatText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                            " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                                            "<s:Body>\r\n"
                                            "<u:%s xmlns:u=\"%s\">\r\n"
                                            "%s</u:%s>\r\n"
                                            "</s:Body>\r\n"
                                            "</s:Envelope>\r\n",
                                            action, service, arguments, action);
    return formatText("POST %s HTTP/1.1\r\n"
                      "HOST: %s:%u\r\n"
                      "SOAPACTION:\"%s#%s\"\r\n"
                      "CONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\n"
                      "Content-Length: %zu \r\n"
                      "\r\n"
                      "%s",
                      url.path.c_str(), url.host.c_str(), url.port, service, action, envelope.size(), envelope.c_str());
}

/// The arguments that tell one mapping from all others.
std::string mappingKey(uint16_t externalPort, const std::string& protocol)
{
    return formatText("<NewRemoteHost></NewRemoteHost>\r\n"
                      "<NewExternalPort>%u</NewExternalPort>\r\n"
                      "<NewProtocol>%s</NewProtocol>\r\n",
                      externalPort, protocol.c_str());
}

std::string entryArguments(int index)
{
    return formatText("<NewPortMappingIndex>%i</NewPortMappingIndex><NewRemoteHost></NewRemoteHost>\r\n"
                      "<NewExternalPort></NewExternalPort>\r\n"
                      "<NewProtocol></NewProtocol>\r\n"
                      "<NewInternalPort></NewInternalPort>\r\n"
                      "<NewInternalClient></NewInternalClient>\r\n"
                      "<NewEnabled>1</NewEnabled>\r\n"
                      "<NewPortMappingDescription></NewPortMappingDescription>\r\n"
                      "<NewLeaseDuration></NewLeaseDuration>\r\n",
                      index);
}

std::string_view withoutPrefix(std::string_view name)
{
    return name.substr(name.find(':') + 1);
}

/// The first child of that name, whichever prefix the router chose for it. What follows a declaration is inside it.
XMLNode findWithAnyPrefix(const XMLNode& parent, std::string_view name)
{
    for (int index = 0;; ++index) {
        XMLNode child = parent.childAt(index);
        if (child.isEmpty() || isSameXMLName(withoutPrefix(child->name), withoutPrefix(name)))
            return child;
        if (child->isDeclaration)
            return findWithAnyPrefix(child, name);
    }
}

std::string missingNodeText(const char* name)
{
    return formatText("Fail to get mapping info from response data.(NO \"%s\" node.)\n", name);
}

} // namespace

bool CNatClient::soap_add_mapping(const std::string& description, const std::string& localIP, uint16_t externalPort,
                                  uint16_t localPort, const std::string& protocol)
{
    const std::string target = formatText("<NewInternalPort>%u</NewInternalPort>\r\n"
                                          "<NewInternalClient>%s</NewInternalClient>\r\n"
                                          "<NewEnabled>1</NewEnabled>\r\n"
                                          "<NewPortMappingDescription>%s</NewPortMappingDescription>\r\n"
                                          "<NewLeaseDuration>0</NewLeaseDuration>\r\n",
                                          localPort, localIP.c_str(), description.c_str());
    return changeMapping("AddPortMapping", mappingKey(externalPort, protocol) + target,
                         formatText("Fail to add port mapping (%s/%s)\n", description.c_str(), protocol.c_str()));
}

bool CNatClient::soap_delete_mapping(uint16_t externalPort, const std::string& protocol)
{
    return changeMapping("DeletePortMapping", mappingKey(externalPort, protocol),
                         formatText("Fail to del port mapping (%s/%u)\n", protocol.c_str(), externalPort));
}

bool CNatClient::soap_list_mappings()
{
    m_results.mapping_lines.clear();
    const Countdown time(kListingTime);
    for (int index = 0;; ++index) {
        if (!invoke("GetGenericPortMappingEntry", entryArguments(index)))
            return false;

        // A refusal ends the list. Silence does not say that the list is complete: it fails as an unreadable entry.
        if (!reply_text.empty() && !isOk(reply_text)) {
            m_results.state = NatState::Ended;
            m_results.error_text = formatText("Totally %i mapping entries.\n", index);
            return true;
        }
        if (index == kMostEntries || time.isOver())
            return fail(formatText("Fail to list more than %i mapping entries.\n", index));
        if (!parse_mapping_entry())
            return false;

        std::printf("mapping[%i]:%s\n", index, m_results.mapping_lines.back().c_str());
        std::fflush(stdout);
        m_results.state = NatState::EntryRead;
    }
}

bool CNatClient::invoke(const char* action, const std::string& arguments)
{
    const auto url = connectTo(action_url);
    if (url)
        reply_text = exchange(soapRequest(*url, wan_service.c_str(), action, arguments.c_str()), kLongestReply);
    return url.has_value();
}

bool CNatClient::changeMapping(const char* action, const std::string& arguments, std::string refusalText)
{
    if (!invoke(action, arguments))
        return false;
    if (!isOk(reply_text))
        return fail(std::move(refusalText));
    m_results.state = NatState::Accepted;
    return true;
}

bool CNatClient::parse_mapping_entry()
{
    XMLNode entry = XMLNode::parseText(reply_text.c_str());
    for (const char* name : {"SOAP-ENV:Envelope", "SOAP-ENV:Body", "u:GetGenericPortMappingEntryResponse"}) {
        entry = findWithAnyPrefix(entry, name);
        if (entry.isEmpty())
            return fail(missingNodeText(name));
    }
    for (const char* name :
         {"NewExternalPort", "NewProtocol", "NewInternalPort", "NewInternalClient", "NewPortMappingDescription"})
        if (entry.findChild(name).isEmpty())
            return fail(missingNodeText(name));

    const auto field = [&entry](const char* name) { return std::string(entry.findChild(name).text()); };
    m_results.mapping_lines.push_back(field("NewExternalPort") + '/' + field("NewProtocol") + '[' +
                                      field("NewPortMappingDescription") + "]-->" + field("NewInternalClient") + ':' +
                                      field("NewInternalPort") + "\r\n");
    return true;
}
