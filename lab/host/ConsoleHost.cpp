// A small host for DLL_TARN.dll: a chat between the members of a group.
//
//     console_host GROUP USER PASSWORD
//
// Type "NAME TEXT" to write to a member and "who" to list those met so far. The end of the input logs out.
#include "DLL_TARN.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kChatSocket = 10; // Any even number from 10 up, the same at both ends.

/// The library's threads print too, so each line goes out in one piece.
void say(const std::string& line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

void TARN_CALL showMessage(const char* title, const char* text)
{
    const std::string lines = text;
    say(std::string("[") + title + "] " + lines.substr(0, lines.find_last_not_of('\n') + 1));
}

/// VPNLogIn would do all this in one call, but without a sign of life for several seconds.
bool logIn(const char* group, const char* user, const char* password)
{
    CStunClient* client = nullptr;
    if (LogInVPN(group, user, password, &client, showMessage) == 0)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + 2min;
    int previous = READY_STATUS;
    while (previous != ONLINE_STATUS) {
        const int status = GetVPNStatus(1000); // Returns early when the status changes.
        if (status == REFUSED_STATUS || status == KICKOUT_STATUS || std::chrono::steady_clock::now() > deadline)
            return false;
        if (status != previous && status == INDEX_QUERY_STATUS)
            say("Looking for the nearest relay server...");
        if (status != previous && status == REGISTERING_STATUS)
            say("Logging in...");
        previous = status;
    }

    char address[16];
    GetStunClientIPAndNetmask(client, address, sizeof address);
    say(std::string("Online as ") + user + ", with the virtual address " + address);
    return true;
}

void listMembers()
{
    std::string list;
    int size = 256;
    while (size > static_cast<int>(list.size())) { // A larger result is the size to try next.
        list.assign(size, '\0');
        size = GetConnectedMemsInfo(list.data(), size);
    }
    if (size <= 0)
        return say("Nobody met yet");

    std::istringstream fields(list.substr(0, list.find('\0')));
    for (std::string name, virtualIp, address, path, reach, sameLan, version; std::getline(fields, name, ';');) {
        for (std::string* field : {&virtualIp, &address, &path, &reach, &sameLan, &version})
            std::getline(fields, *field, ';');
        std::ostringstream line;
        line << "Member " << name << " (" << virtualIp << ") at " << address << ", "
             << (reach == "1" ? "reached directly" : "reached through a relay") << (sameLan == "1" ? ", same LAN" : "");
        say(line.str());
    }
}

/// Text may travel by two paths and arrive twice, so each message begins with a stamp that tells it from the others.
std::string stamped(const std::string& text)
{
    return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ' ' + text;
}

/// The receiving object. The library calls only its Send, on the worker thread.
class Inbox final : public CZorvaSocket {
public:
    int Send(const char* peer, const char* data, int length, int) override
    {
        const std::string message(data, length);
        if (m_seen.emplace(peer, message).second)
            say(std::string("From ") + peer + ": " + message.substr(message.find(' ') + 1));
        return length;
    }
    void SetRecvSink(CZorvaSocket*, int) override {}
    void Close() override {}

private:
    std::set<std::pair<std::string, std::string>> m_seen;
};

bool chat()
{
    CZorvaSocket* socket = nullptr;
    if (CreateZorvaSocket(&socket, kChatSocket) == 0)
        return false;
    Inbox inbox;
    socket->SetRecvSink(&inbox, 0);
    say("Type NAME TEXT to write to a member, or 'who'");

    for (std::string line; std::getline(std::cin, line);) {
        const size_t gap = line.find(' ');
        if (line == "who") {
            listMembers();
        } else if (gap != std::string::npos) {
            const std::string message = stamped(line.substr(gap + 1));
            if (socket->Send(line.substr(0, gap).c_str(), message.data(), static_cast<int>(message.size()), 0) < 0)
                say("That is too long");
        }
    }
    socket->Close(); // Before the inbox goes.
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // After a crash the library starts its host once more in this way. A real host would offer to send the report.
    if (std::string_view(GetCommandLineA()).find(" -CrashReport ") != std::string_view::npos) {
        say("Started to report a crash");
        return 0;
    }
    if (argc != 4) {
        say("Usage: console_host GROUP USER PASSWORD");
        return 2;
    }

    const bool succeeded = logIn(argv[1], argv[2], argv[3]) && chat();
    VPNLogOut();
    say(succeeded ? "Logged out" : "Could not log in");
    return succeeded ? 0 : 1;
}
