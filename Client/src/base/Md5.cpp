#include "base/Md5.h"

#include "base/Text.h"

#include <bit>

namespace {

/// The whole part of 2^32 * |sin(i + 1)|.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

size_t bytesInBlock(const MD5Context& context)
{
    return context.bitCount / 8 % context.block.size();
}

void transform(MD5Context& context)
{
    uint32_t words[16] = {};
    for (size_t i = 0; i < context.block.size(); ++i)
        words[i / 4] |= uint32_t{context.block[i]} << i % 4 * 8;

    auto [a, b, c, d] = context.state;
    for (size_t step = 0; step < 64; ++step) {
        const size_t round = step / 16;
        const uint32_t mixed[] = {(b & c) | (~b & d), (b & d) | (c & ~d), b ^ c ^ d, c ^ (b | ~d)};
        const size_t word[] = {step, 5 * step + 1, 3 * step + 5, 7 * step};
        const uint32_t sum = a + mixed[round] + words[word[round] % 16] + kSines[step];
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kRotations[round][step % 4]);
    }
    context.state = {context.state[0] + a, context.state[1] + b, context.state[2] + c, context.state[3] + d};
}

void addByte(MD5Context& context, uint8_t byte)
{
    context.block[bytesInBlock(context)] = byte;
    context.bitCount += 8;
    if (bytesInBlock(context) == 0)
        transform(context);
}

} // namespace

void MD5Init(MD5Context& context)
{
    context = {{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, 0, {}};
}

void MD5Update(MD5Context& context, std::string_view bytes)
{
    for (const char byte : bytes)
        addByte(context, byte);
}

MD5Digest MD5Final(MD5Context& context)
{
    const uint64_t length = context.bitCount;
    addByte(context, 0x80);
    while (bytesInBlock(context) != context.block.size() - sizeof length)
        addByte(context, 0);
    for (size_t i = 0; i < sizeof length; ++i)
        addByte(context, static_cast<uint8_t>(length >> i * 8));

    MD5Digest digest;
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<char>(context.state[i / 4] >> i % 4 * 8);
    context = {};
    return digest;
}

void CMD5Hex::setText(std::string_view text)
{
    MD5Context context;
    MD5Init(context);
    MD5Update(context, text);
    const MD5Digest digest = MD5Final(context);
    m_hex = hexText({digest.data(), digest.size()}, HexCase::Lower);
}
