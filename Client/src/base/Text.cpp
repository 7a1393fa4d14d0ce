#include "base/Text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

} // namespace

std::string formatText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatAtMost(std::string::npos, format, arguments);
    va_end(arguments);
    return text;
}

std::string formatAtMost(size_t longest, const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);

    std::string text(std::min<size_t>(std::max(length, 0), longest), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

void copyText(std::span<char> out, std::string_view text)
{
    if (!out.empty())
        out[text.copy(out.data(), out.size() - 1)] = '\0';
}

std::string_view textIn(std::span<const char> buffer)
{
    const std::string_view all(buffer.data(), buffer.size());
    return all.substr(0, all.find('\0'));
}

int32_t decimalValue(std::string_view text)
{
    text = TrimLeft(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);

    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
    int64_t value = 0;
    for (const char digit : text.substr(0, text.find_first_not_of("0123456789")))
        value = std::min(value * 10 + (digit - '0'), limit);
    return static_cast<int32_t>(negative ? -value : value);
}

uint16_t portValue(std::string_view text)
{
    return static_cast<uint16_t>(decimalValue(text));
}

size_t ToLower(std::string& text)
{
    for (char& letter : text)
        if (letter >= 'A' && letter <= 'Z')
            letter += 'a' - 'A';
    return text.size();
}

std::string lowerCased(std::string_view text)
{
    std::string copy(text);
    ToLower(copy);
    return copy;
}

std::string_view TrimLeft(std::string_view text)
{
    return text.substr(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
}

std::string_view TrimRight(std::string_view text)
{
    return text.substr(0, text.find_last_not_of(kWhiteSpace) + 1);
}

void ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

std::string ShiftStringBytes(std::string text, int amount)
{
    for (char& byte : text)
        byte = static_cast<char>(byte + amount);
    return text;
}

std::string printable(std::string_view bytes)
{
    std::string text(bytes);
    std::replace_if(
        text.begin(), text.end(), [](char byte) { return !isPrintable(byte); }, '.');
    return text;
}

std::string hexText(std::string_view bytes, HexCase letters)
{
    const char* const digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes) {
        text += digits[byte >> 4 & 0xF];
        text += digits[byte & 0xF];
    }
    return text;
}
