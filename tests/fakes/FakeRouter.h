// The blocking sockets, with a scripted router behind them. Waiting moves the fake clock.
#pragma once

#include "platform/BlockingSocket.h"

#include <functional>
#include <string>
#include <vector>

namespace fake {

struct Router {
    struct Message {
        Endpoint peer;
        std::string bytes;
    };

    /// What the router does once it has sent an answer.
    enum class Then { Close, KeepOpen, StartAgain };

    // ---- The script

    bool searchSocketFails = false;
    std::vector<Message> searchAnswers;

    /// How many of the next connection attempts fail.
    int refusals = 0;

    std::function<std::string(const std::string& request)> answer;
    size_t blockSize = 1000;
    Millis blockDelay{0};
    Then then = Then::Close;

    // ---- What happened

    std::vector<Message> searches;
    std::vector<Message> requests;
    int openSockets = 0;
};

inline Router router;

} // namespace fake
