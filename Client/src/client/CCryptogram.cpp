// OpenSSL's DH functions refuse a modulus this small, so the same arithmetic is done with its big numbers.
#include "client/CCryptogram.h"

#include "base/Log.h"

#include <algorithm>

#define OPENSSL_SUPPRESS_DEPRECATED // Single DES has no other interface in the default provider.
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/rand.h>

using BigNumber = CCryptogram::BigNumber;

namespace {

constexpr int kPrimeBits = 128;
constexpr BN_ULONG kGenerator = 5;
constexpr size_t kLongestHexText = 64;

/// Stirred into the random generator, which the system has seeded already.
constexpr std::string_view kSeed = "Still water in a mountain tarn shows every pebble on its floor..";
static_assert(kSeed.size() == 64);

/// Left to itself, OpenSSL registers its clean-up with the process, which would call it long after the DLL has gone.
struct OpenSslUse {
    OpenSslUse() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
    ~OpenSslUse() { OPENSSL_cleanup(); }
};

/// A new number that `compute` fills; null when it returns 0.
template <typename Compute>
BigNumber makeNumber(Compute compute)
{
    const std::shared_ptr<BIGNUM> number(BN_new(), BN_clear_free);
    return number && compute(number.get()) ? number : nullptr;
}

BigNumber fromWord(BN_ULONG value)
{
    return makeNumber([=](BIGNUM* out) { return BN_set_word(out, value); });
}

BigNumber fromHex(const std::string& text)
{
    if (text.size() > kLongestHexText || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return nullptr;
    return makeNumber([&](BIGNUM* out) { return BN_hex2bn(&out, text.c_str()); });
}

BigNumber minus(const BigNumber& number, BN_ULONG amount)
{
    return makeNumber([&](BIGNUM* out) { return BN_copy(out, number.get()) && BN_sub_word(out, amount); });
}

BigNumber power(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus)
{
    const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> scratch(BN_CTX_new(), BN_CTX_free);
    return makeNumber([&](BIGNUM* out) {
        return scratch &&
               BN_mod_exp_mont_consttime(out, base.get(), exponent.get(), modulus.get(), scratch.get(), nullptr);
    });
}

/// A safe prime that leaves 23 when divided by 60, which makes 5 generate its whole group.
BigNumber makePrime()
{
    const BigNumber step = fromWord(60);
    const BigNumber remainder = fromWord(23);
    return makeNumber([&](BIGNUM* out) {
        return step && remainder && BN_generate_prime_ex(out, kPrimeBits, 1, step.get(), remainder.get(), nullptr);
    });
}

bool isPrime(const BigNumber& number)
{
    return number && BN_check_prime(number.get(), nullptr, nullptr) == 1;
}

void logParameterFlaws(const BigNumber& p, const BigNumber& g)
{
    if (!isPrime(p))
        ErrorLog("p value is not prime\n");
    else if (!isPrime(makeNumber([&](BIGNUM* out) { return BN_rshift1(out, p.get()); })))
        ErrorLog("p value is not a safe prime\n");

    const BN_ULONG lastDigit = BN_mod_word(p.get(), 10);
    if (!BN_is_word(g.get(), kGenerator))
        ErrorLog("unable to check the generator value\n");
    else if (lastDigit != 3 && lastDigit != 7)
        ErrorLog("the g value is not a generator\n");
}

bool isUsableModulus(const BigNumber& p)
{
    return p && BN_is_odd(p.get()) && BN_num_bits(p.get()) == kPrimeBits;
}

/// From 2 to p - 2. The others would fix the secret, whatever the private key.
bool isUsableElement(const BigNumber& number, const BigNumber& p)
{
    const BigNumber largest = minus(p, 2);
    return number && largest && BN_num_bits(number.get()) > 1 && BN_cmp(number.get(), largest.get()) <= 0;
}

} // namespace

std::string CCryptogram::BigNumToHex(const BigNumber& number)
{
    char* const digits = number ? BN_bn2hex(number.get()) : nullptr;
    std::string text(orEmpty(digits));
    OPENSSL_free(digits);
    return text;
}

/// A private key that is there already stays.
bool CCryptogram::DhContext::generateKey()
{
    if (!privateKey)
        privateKey = makeNumber(
            [](BIGNUM* out) { return BN_priv_rand(out, kPrimeBits - 1, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY); });
    publicKey = privateKey ? power(g, privateKey, p) : nullptr;
    return publicKey != nullptr;
}

int CCryptogram::GenerateLocalKey(bool withKey)
{
    static const OpenSslUse openSsl;
    RAND_seed(kSeed.data(), kSeed.size());
    DhContext fresh{makePrime(), fromWord(kGenerator), nullptr, nullptr};
    if (!fresh.p || !fresh.g)
        return -1;
    logParameterFlaws(fresh.p, fresh.g);
    if (withKey && !fresh.generateKey())
        return -1;
    dh_context = fresh;

    const auto self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
    ErrorLog("CryptDbg p in CCryptogram::GenerateLocalKey: %s (this=%.8X)\n", GetPHex().c_str(), self);
    ErrorLog("CryptDbg g in CCryptogram::GenerateLocalKey: %s (this=%.8X)\n", GetGHex().c_str(), self);
    return 0;
}

int CCryptogram::setEncryptParameters(const HexText& p, const HexText& g, const HexText& peerKey)
{
    DhContext dh = dh_context;
    BigNumber peer = PeerSharedKey;
    if (p) {
        DebugLog("Now set p:%s\n", p->c_str());
        dh.p = fromHex(*p);
    }
    if (g) {
        DebugLog("Now set g:%s\n", g->c_str());
        dh.g = fromHex(*g);
    }
    if (peerKey) {
        DebugLog("Now set pubkey:%s\n", peerKey->c_str());
        peer = fromHex(*peerKey);
    }
    if (!isUsableModulus(dh.p) || !isUsableElement(dh.g, dh.p) || ((peerKey || peer) && !isUsableElement(peer, dh.p)))
        return -1;

    if (p && g && !dh.generateKey()) {
        ErrorLog("DH_generate_key failed in CCryptogram::setEncryptParameters!\n");
        return -1;
    }
    dh_context = dh;
    PeerSharedKey = peer;
    GenerateEncryptKey();
    return p && g ? 1 : 0;
}

void CCryptogram::GenerateEncryptKey()
{
    const BigNumber shared =
        dh_context.privateKey && PeerSharedKey ? power(PeerSharedKey, dh_context.privateKey, dh_context.p) : nullptr;
    if (!shared) {
        ErrorLog("dh_context or PeerSharedKey not initialized in CCryptogram::GenerateEncryptKey\n");
        return;
    }

    static_assert(sizeof(Secret) * 8 == kPrimeBits);
    BN_bn2binpad(shared.get(), reinterpret_cast<unsigned char*>(&m_secret.emplace()), sizeof(Secret));
    DebugLog("!!!!!p in key generation: %s\n", GetPHex().c_str());
    DebugLog("!!!!!g in key generation: %s\n", GetGHex().c_str());
    DebugLog("!!!!!pubkey in key generation: %s\n", GetPeerPubKeyHex().c_str());
}

int CCryptogram::EncryptMsg(CBiDirectionString& packet) const
{
    if (!m_secret)
        return -1;

    // A last block that is short is still read whole.
    std::string cipherText(packet.view());
    cipherText.append(sizeof(DES_cblock), '\0');

    Secret secret = *m_secret; // The call advances the vector, and every packet starts from the same one.
    DES_key_schedule schedule;
    DES_set_key_unchecked(reinterpret_cast<DES_cblock*>(secret.key.data()), &schedule);
    DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(cipherText.data()),
                     reinterpret_cast<unsigned char*>(packet.getData()), packet.getLength(), &schedule,
                     reinterpret_cast<DES_cblock*>(secret.initialVector.data()), DES_DECRYPT);
    return 0;
}

bool CCryptogram::CheckKeyBytes(std::string_view bytes) const
{
    return m_secret && bytes.size() >= kCheckByteCount &&
           static_cast<uint8_t>(bytes[0]) == m_secret->initialVector[0] &&
           static_cast<uint8_t>(bytes[1]) == m_secret->key[0];
}
