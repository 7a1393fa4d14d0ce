// A fixture whose router behaves well, until a test changes what it says.
#pragma once

#include "base/Text.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRouter.h"
#include "upnp/CNatClient.h"

#include <gmock/gmock.h>

class HomeRouter : public testing::Test {
protected:
    static constexpr Endpoint kRouter{0xC0A80101, 1900};
    static constexpr char kOk[] = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n\r\n";
    static constexpr char kRefusal[] = "HTTP/1.1 500 Internal Server Error\r\n\r\n";

    HomeRouter()
    {
        ssdp_sender_filter = 0;
        router = {};
        router.searchAnswers = {{kRouter, searchAnswer("http://192.168.1.1:5431/root.xml")}};
        router.answer = [this](const std::string& request) -> std::string {
            if (request.starts_with("GET "))
                return description;
            const std::string tag = "<NewPortMappingIndex>";
            const size_t at = request.find(tag);
            if (at == std::string::npos)
                return verdict;
            const size_t index = decimalValue(request.substr(at + tag.size()));
            return index < entries.size() ? entries[index] : afterLastEntry;
        };
    }

    ~HomeRouter() override { EXPECT_EQ(router.openSockets, 0); }

    static std::string searchAnswer(const std::string& location)
    {
        return "HTTP/1.1 200 OK\r\nLOCATION: " + location + "\r\n\r\n";
    }

    static std::string entry(int port)
    {
        return formatText("%s<?xml version=\"1.0\"?><s:Envelope><s:Body><u:GetGenericPortMappingEntryResponse>"
                          "<NewExternalPort>%d</NewExternalPort><NewProtocol>UDP</NewProtocol>"
                          "<NewInternalPort>7</NewInternalPort><NewInternalClient>192.168.1.2</NewInternalClient>"
                          "<NewPortMappingDescription>game</NewPortMappingDescription>"
                          "</u:GetGenericPortMappingEntryResponse></s:Body></s:Envelope>",
                          kOk, port);
    }

    static std::string line(int port) { return formatText("%d/UDP[game]-->192.168.1.2:7\r\n", port); }

    /// How long the call takes by the fake clock.
    static Millis timed(const std::function<void()>& call)
    {
        const WallTime start = fake::time;
        call();
        return age(start);
    }

    fake::Router& router = fake::router;
    std::vector<std::string> entries;
    std::string afterLastEntry = kRefusal;
    std::string verdict = kOk;
    std::string description = std::string(kOk) + R"(<?xml version="1.0"?>
<root><device>
  <deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
  <deviceList>
    <device><friendlyName>without a type</friendlyName></device>
    <device>
      <deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
      <DEVICELIST><device>
        <deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
        <serviceList>
          <service><controlURL>/untyped</controlURL></service>
          <service>
            <serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>/ppp</controlURL>
          </service>
          <service>
            <serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ip</controlURL>
          </service>
        </serviceList>
      </device></DEVICELIST>
    </device>
  </deviceList>
</device></root>)";
};
