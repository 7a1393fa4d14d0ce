#include "client/IntroState.h"

#include "base/Text.h"

#include <algorithm>

namespace {

constexpr size_t kIdLength = 9;
constexpr size_t kHeaderLength = 5;
constexpr size_t kEntryLength = 12;
constexpr size_t kEntriesLength = 20 * kEntryLength;

} // namespace

void writeIntroState(std::span<char> slot, std::string_view id, IntroState state)
{
    if (slot.empty() || id.size() != kIdLength || decimalValue(id) == 0)
        return;

    // Another process may have written anything here, so only whole entries and a sound offset are taken over.
    const std::string_view text = textIn(slot);
    std::string entries(text.substr(std::min(kHeaderLength, text.size()), kEntriesLength));
    entries.resize(entries.size() - entries.size() % kEntryLength);
    auto oldest = static_cast<size_t>(decimalValue(text.substr(0, kHeaderLength)));
    if (oldest >= kEntriesLength || oldest % kEntryLength != 0)
        oldest = 0;

    size_t offset = 0;
    while (offset < entries.size() && entries.compare(offset, kIdLength, id) != 0)
        offset += kEntryLength;
    if (offset == kEntriesLength) {
        offset = oldest;
        oldest = (oldest + kEntryLength) % kEntriesLength;
    }
    entries.replace(offset, kEntryLength, std::string(id) + formatText("|%d,", static_cast<int>(state)));
    copyText(slot, formatText("%.4u,", static_cast<unsigned>(oldest)) + entries);
}
