// Takes the place of OpenSSL's primes and private keys. The search for a prime costs more than all else in a run, and
// with fixed numbers an input can hold the right answer to the client's proposal, and replays exactly.
#include <openssl/bn.h>
#include <openssl/rand.h>

int BN_generate_prime_ex(BIGNUM* out, int, int, const BIGNUM*, const BIGNUM*, BN_GENCB*)
{
    return BN_hex2bn(&out, "80000000000000000000000000012903") != 0;
}

int BN_check_prime(const BIGNUM*, BN_CTX*, BN_GENCB*)
{
    return 1;
}

/// The public key is then 5 * 5, written "19".
int BN_priv_rand(BIGNUM* out, int, int, int)
{
    return BN_set_word(out, 2);
}

void RAND_seed(const void*, int) {}
