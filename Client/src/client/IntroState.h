// The status slot that shows how far the introductions to peers have come: "0000,123456789|3,987654321|1,".
// The header is the offset of the entry that is overwritten next, once all twenty are taken.
#pragma once

#include <span>
#include <string_view>

enum class IntroState { Requested = 1, NoSuchUser = 2, Acknowledged = 3, Contacted = 4, MetByHello = 5 };

/// Only names that look like customer numbers are shown: nine characters, with a decimal value other than 0.
void writeIntroState(std::span<char> slot, std::string_view id, IntroState state);
