// MD5, as RFC 1321 defines it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct MD5Context {
    std::array<uint32_t, 4> state;
    uint64_t bitCount;
    std::array<uint8_t, 64> block;
};

using MD5Digest = std::array<char, 16>;

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, std::string_view bytes);

/// Also clears the context.
MD5Digest MD5Final(MD5Context& context);

/// A text's digest as 32 lower-case hexadecimal digits.
class CMD5Hex {
public:
    void setText(std::string_view text);

    /// Null before the first setText.
    const char* getHex() const { return m_hex.empty() ? nullptr : m_hex.c_str(); }

private:
    std::string m_hex;
};
