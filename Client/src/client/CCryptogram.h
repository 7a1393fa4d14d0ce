#pragma once

#include "transport/CBiDirectionString.h"

#include <cstdint>
#include <optional>
#include <string>

struct bignum_st;

/// What is agreed with one peer: 128-bit Diffie-Hellman values, and the DES key that follows from them. Both are far
/// too weak to keep a secret; they are what peers speak. Numbers travel as hexadecimal texts.
class CCryptogram {
public:
    using HexText = std::optional<std::string>;

    /// Makes fresh parameters, and a key pair too when asked.
    explicit CCryptogram(bool withKey) { GenerateLocalKey(withKey); }

    /// Returns 0 or -1.
    int GenerateLocalKey(bool withKey);

    /// Takes what is given, and derives the key when it can. With p and g it also computes the own public key anew and
    /// returns 1; otherwise 0. Returns -1, with nothing changed, for values that no honest peer sends.
    int setEncryptParameters(const HexText& p, const HexText& g, const HexText& peerKey);

    /// True once a key has been derived.
    bool isNegotiated() const { return m_secret.has_value(); }

    /// Decrypts in place, whatever the name says. Returns 0, or -1 without a key.
    int EncryptMsg(CBiDirectionString& packet) const;

    /// Whether decrypted bytes begin as they must.
    bool CheckKeyBytes(std::string_view bytes) const;
    static constexpr int kCheckByteCount = 2;

    // Empty when the number does not exist.
    std::string GetPHex() const { return BigNumToHex(dh_context.p); }
    std::string GetGHex() const { return BigNumToHex(dh_context.g); }
    std::string GetPubKeyHex() const { return BigNumToHex(dh_context.publicKey); }
    std::string GetPeerPubKeyHex() const { return BigNumToHex(PeerSharedKey); }

    /// Never changed once made, so that copies of a context can share it.
    using BigNumber = std::shared_ptr<const bignum_st>;
    static std::string BigNumToHex(const BigNumber& number);

private:
    struct DhContext {
        BigNumber p;
        BigNumber g;
        BigNumber privateKey;
        BigNumber publicKey;

        bool generateKey();
    };

    using Block = std::array<uint8_t, 8>;
    struct Secret {
        Block initialVector;
        Block key;
    };

    void GenerateEncryptKey();

    DhContext dh_context;
    BigNumber PeerSharedKey;
    std::optional<Secret> m_secret;
};
