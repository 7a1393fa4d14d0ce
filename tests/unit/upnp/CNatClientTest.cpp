#include "HomeRouter.h"

#include <utility>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using Then = fake::Router::Then;

namespace {

constexpr char kNoRouter[] = "Fail to find an UPNP NAT.\n";
constexpr char kNoRoot[] = "The device descripe XML file is not a valid XML file. Cann't find root element.\n";

std::string replaced(std::string text, std::string_view pattern, std::string_view replacement)
{
    ReplaceAll(text, pattern, replacement);
    return text;
}

std::string noNode(const std::string& name)
{
    return "Fail to get mapping info from response data.(NO \"" + name + "\" node.)\n";
}

class NatClient : public HomeRouter {
protected:
    NatClient() { nat.init(); }

    bool findService() { return nat.discovery() && nat.get_description() && nat.parser_description(); }

    /// Lists, and keeps what that prints out of the test's output.
    bool list()
    {
        testing::internal::CaptureStdout();
        const bool complete = nat.soap_list_mappings();
        printed = testing::internal::GetCapturedStdout();
        return complete;
    }

    void expectEnd(const std::string& text)
    {
        EXPECT_EQ(results.state, NatState::Ended);
        EXPECT_EQ(results.error_text, text);
    }

    CNatClient nat;
    const Listing& results = nat.results();
    std::string printed;
};

TEST(Url, IsSplitIntoHostPortAndPath)
{
    using Url = CNatClient::Url;
    const std::pair<const char*, std::optional<Url>> cases[] = {
        {"http://192.168.1.1:5431/dyndev/uuid:0000", Url{"192.168.1.1", 5431, "/dyndev/uuid:0000"}},
        {"http://192.168.1.1/ctl/uuid:0000", Url{"192.168.1.1", 80, "/ctl/uuid:0000"}},
        {"http://192.168.1.1:/", Url{"192.168.1.1", 0, "/"}},
        {"http://192.168.1.1:5431", std::nullopt},
        {"192.168.1.1/ctl", std::nullopt},
    };
    for (const auto& [url, parts] : cases)
        EXPECT_EQ(CNatClient::splitUrl(url), parts) << url;
}

// ---- The search

TEST_F(NatClient, SendsExactlyTheseBytesToAddAMapping)
{
    ASSERT_TRUE(findService());
    EXPECT_EQ(results.state, NatState::ServiceFound);
    EXPECT_EQ(results.device_xml, description);
    ASSERT_TRUE(nat.soap_add_mapping("mine", "192.168.1.2", 65535, 18800, "UDP"));
    EXPECT_EQ(results.state, NatState::Accepted);

    ASSERT_EQ(router.searches.size(), 1u);
    EXPECT_EQ(router.searches[0].peer.text(), "239.255.255.250:1900");
    EXPECT_EQ(router.searches[0].bytes,
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
              "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nMan: \"ssdp:discover\"\r\nMX: 2\r\n\r\n");

    ASSERT_EQ(router.requests.size(), 2u);
    EXPECT_EQ(router.requests[0].bytes, "GET /root.xml HTTP/1.1\r\nHost: 192.168.1.1:5431\r\n\r\n");
    const std::string envelope = replaced(R"(<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/")"
                                          R"( s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<s:Body>
<u:AddPortMapping xmlns:u="urn:schemas-upnp-org:service:WANPPPConnection:1">
<NewRemoteHost></NewRemoteHost>
<NewExternalPort>65535</NewExternalPort>
<NewProtocol>UDP</NewProtocol>
<NewInternalPort>18800</NewInternalPort>
<NewInternalClient>192.168.1.2</NewInternalClient>
<NewEnabled>1</NewEnabled>
<NewPortMappingDescription>mine</NewPortMappingDescription>
<NewLeaseDuration>0</NewLeaseDuration>
</u:AddPortMapping>
</s:Body>
</s:Envelope>
)",
                                          "\n", "\r\n");
    EXPECT_EQ(router.requests[1].bytes,
              "POST /ppp HTTP/1.1\r\nHOST: 192.168.1.1:5431\r\n"
              "SOAPACTION:\"urn:schemas-upnp-org:service:WANPPPConnection:1#AddPortMapping\"\r\n"
              "CONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\nContent-Length: " +
                  std::to_string(envelope.size()) + " \r\n\r\n" + envelope);
}

TEST_F(NatClient, PassesOverNineUselessAnswersButNotTen)
{
    ssdp_sender_filter = swapByteOrder(kRouter.ip);
    const fake::Router::Message useless[] = {
        {{kRouter.ip + 1, 1900}, searchAnswer("http://192.168.1.2/impostor.xml")},
        {kRouter, searchAnswer("HTTP://192.168.1.1/capitals.xml")},
        {kRouter, "HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1/unended.xml"},
        {kRouter, "NOTIFY * HTTP/1.1\r\nLOCATION: http://192.168.1.1/notice.xml\r\n"},
        {kRouter, ""},
    };
    for (const auto& answer : useless) {
        SCOPED_TRACE(answer.bytes);
        const auto good = router.searchAnswers.back();
        router.searchAnswers.assign(9, answer);
        router.searchAnswers.push_back(good);
        ASSERT_TRUE(findService());
        EXPECT_THAT(router.requests.back().bytes, StartsWith("GET /root.xml "));

        router.searchAnswers.insert(router.searchAnswers.begin(), answer);
        EXPECT_FALSE(nat.discovery());
        expectEnd(kNoRouter);
    }
}

TEST_F(NatClient, GivesUpASearchThatNobodyAnswers)
{
    router.searchAnswers.clear();
    EXPECT_EQ(timed([&] { EXPECT_FALSE(nat.discovery()); }), 3s);
    expectEnd(kNoRouter);
}

TEST_F(NatClient, ReportsASearchThatCannotBeginOnlyOnStandardError)
{
    router.searchSocketFails = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nat.discovery());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Windows Socket Set ReceiveTimeout to 3000 ms failed: 10038\n");
    EXPECT_EQ(results.state, NatState::Initial);
    EXPECT_EQ(results.error_text, "");
}

// ---- The description

TEST_F(NatClient, SaysWhyTheDescriptionCannotBeFetched)
{
    router.refusals = 9;
    EXPECT_TRUE(findService());

    router.refusals = 10;
    EXPECT_FALSE(findService());
    expectEnd("Fail to connect to 192.168.1.1:5431 (using TCP)\n");

    router.searchAnswers = {{kRouter, searchAnswer("http://router.test/root.xml")}};
    EXPECT_FALSE(findService());
    expectEnd("Fail to connect to router.test:80 (using TCP)\n");

    router.searchAnswers = {{kRouter, searchAnswer("http://192.168.1.1")}};
    EXPECT_FALSE(findService());
    expectEnd("Fail to parseURl: http://192.168.1.1\n");
}

TEST_F(NatClient, SaysWhatTheDescriptionLacks)
{
    const struct {
        const char *pattern, *replacement, *text;
    } cases[] = {
        {"root>", "html>", kNoRoot},
        {"without a type", "this & that", kNoRoot},
        {"GatewayDevice:1", "GatewayDevice:2",
         "Fail to find device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n"},
        {"deviceList>", "x>",
         " Fail to find deviceList of device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n"},
        {"WANDevice", "wandevice", "Fail to find device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
        {"DEVICELIST>", "x>", " Fail to find deviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
        {"ConnectionDevice:1", "ConnectionDevice:10",
         "Fail to find device \"urn:schemas-upnp-org:device:WANConnectionDevice:1\"\n"},
        {"serviceList>", "x>", " Fail to find serviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
        {"Connection:1", "Connection:2", "can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n"},
    };
    const std::string sound = description;
    for (const auto& [pattern, replacement, text] : cases) {
        SCOPED_TRACE(pattern);
        description = replaced(sound, pattern, replacement);
        EXPECT_FALSE(findService());
        expectEnd(text);
    }
}

TEST_F(NatClient, JoinsTheBaseAndTheControlUrlWithOneSlash)
{
    const struct {
        const char *base, *control, *peer, *path;
    } cases[] = {
        {"", "ctl", "192.168.1.1:5431", "/ctl"},
        {"http://10.0.0.1:81", "/ctl", "10.0.0.1:81", "/ctl"},
        {"http://10.0.0.1:81", "ctl", "10.0.0.1:81", "/ctl"},
        {"http://10.0.0.1:81/", "/ctl", "10.0.0.1:81", "/ctl"},
        {"http://10.0.0.1/upnp/", "ctl/", "10.0.0.1:80", "/upnp/ctl/"},
        {"http://10.0.0.1/upnp", "", "10.0.0.1:80", "/upnp"},
        {"http://10.0.0.1/", "http://10.0.0.2/ctl", "10.0.0.2:80", "/ctl"},
        {"http://10.0.0.1/", "HTTP://10.0.0.2/ctl", "10.0.0.2:80", "/ctl"},
    };
    const std::string sound = description;
    for (const auto& [base, control, peer, path] : cases) {
        SCOPED_TRACE(formatText("%s + %s", base, control));
        description = replaced(sound, "<root>", formatText("<root><URLBase>%s</URLBase>", base));
        description = replaced(description, "/ppp", control);
        ASSERT_TRUE(findService() && nat.soap_delete_mapping(1, "UDP"));
        EXPECT_EQ(router.requests.back().peer.text(), peer);
        EXPECT_THAT(router.requests.back().bytes, StartsWith(formatText("POST %s HTTP", path)));
    }
}

TEST_F(NatClient, TakesAWholeAnswerFromARouterThatNeverCloses)
{
    router.then = Then::KeepOpen;
    EXPECT_EQ(timed([&] { EXPECT_TRUE(findService()); }), CNatClient::kPatience);
}

TEST_F(NatClient, CutsAnEndlessAnswerShort)
{
    description = "<a>";
    router.then = Then::StartAgain;
    EXPECT_FALSE(findService());
    EXPECT_EQ(results.device_xml.size(), CNatClient::kLongestDescription);
    expectEnd(kNoRoot);

    router.blockDelay = CNatClient::kPatience - 1ms;
    EXPECT_EQ(timed([&] { EXPECT_FALSE(findService()); }), CNatClient::kAnswerTime);
    expectEnd(kNoRoot);
}

// ---- The actions

TEST_F(NatClient, SaysWhichChangeWasRefused)
{
    ASSERT_TRUE(findService());
    verdict = kRefusal;
    EXPECT_FALSE(nat.soap_add_mapping("mine", "192.168.1.2", 40000, 18800, "UDP"));
    expectEnd("Fail to add port mapping (mine/UDP)\n");
    EXPECT_FALSE(nat.soap_delete_mapping(40000, "UDP"));
    expectEnd("Fail to del port mapping (UDP/40000)\n");
    EXPECT_THAT(router.requests.back().bytes,
                HasSubstr("\">\r\n<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>40000</NewExternalPort>\r\n"
                          "<NewProtocol>UDP</NewProtocol>\r\n</u:DeletePortMapping>\r\n"));
}

TEST_F(NatClient, CannotActWithoutAControlUrl)
{
    description = replaced(description, "<controlURL>/ppp</controlURL>", "");
    ASSERT_TRUE(findService());
    EXPECT_FALSE(nat.soap_delete_mapping(1, "UDP"));
    expectEnd("Fail to parseURl: http://192.168.1.1:5431\n");
    EXPECT_FALSE(list());
    expectEnd("Fail to parseURl: http://192.168.1.1:5431\n");
}

TEST_F(NatClient, ListsEntriesWhateverTheirPrefixes)
{
    entries = {entry(1), replaced(replaced(entry(2), "s:", "SOAP-ENV:"), "u:", "m:"),
               replaced(replaced(replaced(entry(3), "s:", ""), "u:", ""), "<?xml version=\"1.0\"?>", ""),
               replaced(entry(4), "game", "")};
    ASSERT_TRUE(findService());
    EXPECT_TRUE(list());
    expectEnd("Totally 4 mapping entries.\n");
    EXPECT_THAT(results.mapping_lines, ElementsAre(line(1), line(2), line(3), "4/UDP[]-->192.168.1.2:7\r\n"));
    EXPECT_THAT(printed, StartsWith("mapping[0]:" + line(1) + "\nmapping[1]:" + line(2) + "\n"));
    EXPECT_THAT(router.requests.back().bytes,
                HasSubstr("\">\r\n<NewPortMappingIndex>4</NewPortMappingIndex><NewRemoteHost></NewRemoteHost>\r\n"
                          "<NewExternalPort></NewExternalPort>\r\n<NewProtocol></NewProtocol>\r\n"
                          "<NewInternalPort></NewInternalPort>\r\n<NewInternalClient></NewInternalClient>\r\n"
                          "<NewEnabled>1</NewEnabled>\r\n<NewPortMappingDescription></NewPortMappingDescription>\r\n"
                          "<NewLeaseDuration></NewLeaseDuration>\r\n</u:GetGenericPortMappingEntry>\r\n"));
}

TEST_F(NatClient, KeepsTheLinesBeforeAnEntryThatItCannotRead)
{
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", "SOAP-ENV:Envelope"},
        {replaced(entry(2), "game", "a > b"), "SOAP-ENV:Envelope"},
        {replaced(entry(2), "s:Envelope", "s:NoEnvelope"), "SOAP-ENV:Envelope"},
        {replaced(entry(2), "s:Body", "x"), "SOAP-ENV:Body"},
        {replaced(entry(2), "Response", ""), "u:GetGenericPortMappingEntryResponse"},
    };
    for (const char* field :
         {"NewExternalPort", "NewProtocol", "NewInternalPort", "NewInternalClient", "NewPortMappingDescription"})
        cases.emplace_back(replaced(entry(2), field, "x"), field);

    ASSERT_TRUE(findService());
    for (const auto& [answer, missing] : cases) {
        SCOPED_TRACE(answer);
        entries = {entry(1), answer, entry(3)};
        EXPECT_FALSE(list());
        expectEnd(noNode(missing));
        EXPECT_THAT(results.mapping_lines, ElementsAre(line(1)));
    }
}

TEST_F(NatClient, EndsAListThatHasNoEnd)
{
    ASSERT_TRUE(findService());
    entries.assign(CNatClient::kMostEntries, entry(1));
    EXPECT_TRUE(list());

    afterLastEntry = entry(1);
    EXPECT_FALSE(list());
    expectEnd("Fail to list more than 1000 mapping entries.\n");
    EXPECT_EQ(results.mapping_lines, std::vector(CNatClient::kMostEntries, line(1)));

    router.then = Then::KeepOpen;
    EXPECT_EQ(timed([&] { EXPECT_FALSE(list()); }), CNatClient::kListingTime);
}

} // namespace
