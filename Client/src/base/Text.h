// Small things done to 8-bit texts.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// Has the compiler check a printf-style function's arguments against its format.
#ifdef __clang__
#define PRINTF_LIKE(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#else
#define PRINTF_LIKE(formatAt, argumentsAt) __attribute__((format(gnu_printf, formatAt, argumentsAt)))
#endif

std::string formatText(const char* format, ...) PRINTF_LIKE(1, 2);

/// Formats, and keeps at most `longest` characters.
std::string formatAtMost(size_t longest, const char* format, va_list arguments) PRINTF_LIKE(2, 0);

/// Copies as much as fits, and always ends it with a NUL.
void copyText(std::span<char> out, std::string_view text);

/// The text in a buffer that need not hold a NUL.
std::string_view textIn(std::span<const char> buffer);

inline std::string_view orEmpty(const char* text)
{
    return text ? text : "";
}

/// The number that the text starts with, after white space and a sign; 0 without one. Saturates.
int32_t decimalValue(std::string_view text);

/// The low 16 bits of decimalValue.
uint16_t portValue(std::string_view text);

/// Changes A to Z only, and returns the length.
size_t ToLower(std::string& text);
std::string lowerCased(std::string_view text);

std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

/// Replaces every occurrence, and searches on after what it put in.
void ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement);

/// Adds `amount` to every byte, modulo 256.
std::string ShiftStringBytes(std::string text, int amount);

constexpr bool isPrintable(char byte)
{
    return byte >= ' ' && byte <= '~';
}

/// The bytes with '.' in place of each that cannot be printed.
std::string printable(std::string_view bytes);

enum class HexCase { Lower, Upper };
std::string hexText(std::string_view bytes, HexCase letters);
