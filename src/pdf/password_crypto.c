/*
 * Encrypts with AES-128-CBC and hashes with SHA-256, using the processor's own instructions where
 * they exist and MuPDF's code elsewhere. Each public function checks a cached flag through
 * processor_has, which queries the processor on first use. The functions ending in _ni must run
 * only after their flag reads 1, because the instructions fault on a processor without them. Both
 * routes give the same bytes, so the choice affects speed only.
 */
#include "pdf/password_crypto.h"

#include <mupdf/fitz.h>

#include <stdint.h>
#include <string.h>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KL_X86_CRYPTO 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#if defined(KL_X86_CRYPTO)

/* 1 when the processor has the instructions, 0 when not, -1 before it was asked (threads that ask at
 * once all find the same answer). */
static int has_aes = -1;
static int has_sha = -1;

/* CPUID leaf 1 reports SSSE3, SSE4.1 and AES, and leaf 7 reports SHA. SHA counts only together
   with SSSE3 and SSE4.1, since sha256_blocks_ni also shuffles and blends with those. If a leaf is
   not available, its answer stays 0 and the portable code is used. */
static void ask_processor(void)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    int aes = 0, sha = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        /* Read before the leaf 7 query, which overwrites ecx. */
        int ssse3 = (ecx >> 9) & 1, sse41 = (ecx >> 19) & 1;
        aes = (ecx >> 25) & 1;
        if (ssse3 && sse41 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
            sha = (ebx >> 29) & 1;
    }
    /* Only finished answers are stored, and no other data depends on the flags, so relaxed atomics
       are enough. */
    __atomic_store_n(&has_aes, aes, __ATOMIC_RELAXED);
    __atomic_store_n(&has_sha, sha, __ATOMIC_RELAXED);
}

static int processor_has(int *flag)
{
    if (__atomic_load_n(flag, __ATOMIC_RELAXED) < 0)
        ask_processor();
    return __atomic_load_n(flag, __ATOMIC_RELAXED) == 1;
}

/* One step of the AES-128 key schedule. The three shift-and-XOR lines turn the words a, b, c, d
   into a, a^b, a^b^c, a^b^c^d, and the assist word is then XORed into all four. */
__attribute__((target("aes,sse2"))) static __m128i next_round_key(__m128i key, __m128i assist)
{
    /* Only the top word of the assist result is wanted (last key word rotated, substituted and
       mixed with the round constant), so it is copied to all four places. */
    assist = _mm_shuffle_epi32(assist, 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

__attribute__((target("aes,sse2"))) static void aes128_cbc_encrypt_ni(const unsigned char key[16], const unsigned char iv[16],
                                                                      unsigned char *data, size_t length)
{
    /* The key itself plus one key for each of the ten rounds. Each is derived from the one before,
       so the order is fixed. */
    __m128i k[11];
    k[0] = _mm_loadu_si128((const __m128i *)key);
    /* The round constants are immediates: one line each. */
    k[1] = next_round_key(k[0], _mm_aeskeygenassist_si128(k[0], 0x01));
    k[2] = next_round_key(k[1], _mm_aeskeygenassist_si128(k[1], 0x02));
    k[3] = next_round_key(k[2], _mm_aeskeygenassist_si128(k[2], 0x04));
    k[4] = next_round_key(k[3], _mm_aeskeygenassist_si128(k[3], 0x08));
    k[5] = next_round_key(k[4], _mm_aeskeygenassist_si128(k[4], 0x10));
    k[6] = next_round_key(k[5], _mm_aeskeygenassist_si128(k[5], 0x20));
    k[7] = next_round_key(k[6], _mm_aeskeygenassist_si128(k[6], 0x40));
    k[8] = next_round_key(k[7], _mm_aeskeygenassist_si128(k[7], 0x80));
    k[9] = next_round_key(k[8], _mm_aeskeygenassist_si128(k[8], 0x1b));
    k[10] = next_round_key(k[9], _mm_aeskeygenassist_si128(k[9], 0x36));
    __m128i chain = _mm_loadu_si128((const __m128i *)iv);
    /* Works on whole blocks only: a length of 40 would encrypt 32 bytes and leave the last 8 as
       they were, hence the multiple of 16 the caller must pass. */
    for (size_t at = 0; at + 16 <= length; at += 16) {
        __m128i block = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128((const __m128i *)(data + at)), chain), k[0]);
        for (int round = 1; round < 10; ++round)
            block = _mm_aesenc_si128(block, k[round]);
        /* The last round has its own instruction because AES leaves out the column mixing there.
           The ciphertext becomes the chain value for the next block, so blocks cannot be encrypted
           in parallel. */
        chain = _mm_aesenclast_si128(block, k[10]);
        _mm_storeu_si128((__m128i *)(data + at), chain);
    }
}

static const uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

/* `blocks` 64-byte blocks of `data` added to the state a … h. The instructions keep the state as the
 * pairs ABEF and CDGH; it is turned into and out of that order around the blocks. */
__attribute__((target("sha,sse4.1,ssse3"))) static void sha256_blocks_ni(uint32_t state[8], const unsigned char *data, size_t blocks)
{
    /* SHA-256 reads its words big-endian; this mask reverses the bytes inside each 32-bit word, so
       that 00 00 00 01 loads as 1. */
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)&state[0]), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)&state[4]), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        /* The state before the block is added back after its 64 rounds, as SHA-256 requires. */
        __m128i abef = state0, cdgh = state1;
        __m128i w[16];
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(data + 16 * i)), byte_swap);
            } else {
                /* Four new schedule words from the sixteen before them. For i = 4 these are words
                   16 to 19, and the alignr takes words 9 to 12, the ones seven places back, from
                   w[2] and w[3]. msg2 must come last, as it needs that sum. */
                __m128i next = _mm_sha256msg1_epu32(w[i - 4], w[i - 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[i - 1], w[i - 2], 4));
                w[i] = _mm_sha256msg2_epu32(next, w[i - 1]);
            }
            __m128i message = _mm_add_epi32(w[i], _mm_loadu_si128((const __m128i *)&SHA256_K[4 * i]));
            /* Each instruction makes two rounds from the low two message words; 0x0E brings the
               upper two down for the second. After two rounds the old ABEF is the new CDGH, so the
               result goes into the other variable and the second call restores the roles. */
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(message, 0x0E));
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128((__m128i *)&state[0], state0);
    _mm_storeu_si128((__m128i *)&state[4], state1);
}

static void sha256_ni(const unsigned char *data, size_t length, unsigned char digest[32])
{
    uint32_t state[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    /* Whole blocks are hashed straight from the input; only the remainder, at most 63 bytes, is
       copied. */
    size_t whole = length / 64;
    sha256_blocks_ni(state, data, whole);
    /* The last bytes, the 1 bit after them and the length in bits close the message in one or two blocks. */
    unsigned char tail[128] = { 0 };
    size_t rest = length - whole * 64;
    memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    /* The closing needs 9 bytes: 0x80 and the 8-byte length. With 55 bytes left, 64 fit in one
       block; with 56, the 65 need a second. */
    size_t tail_blocks = rest + 9 <= 64 ? 1 : 2;
    uint64_t bits = (uint64_t)length * 8;
    /* The length goes in big-endian, lowest byte last: a 3-byte message ends in 24. */
    for (int i = 0; i < 8; ++i)
        tail[tail_blocks * 64 - 1 - i] = (unsigned char)(bits >> (8 * i));
    sha256_blocks_ni(state, tail, tail_blocks);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = (unsigned char)(state[i] >> 24);
        digest[4 * i + 1] = (unsigned char)(state[i] >> 16);
        digest[4 * i + 2] = (unsigned char)(state[i] >> 8);
        digest[4 * i + 3] = (unsigned char)state[i];
    }
}

#endif

void kl_aes128_cbc_encrypt(const unsigned char key[16], const unsigned char iv[16], unsigned char *data, size_t length)
{
#if defined(KL_X86_CRYPTO)
    if (processor_has(&has_aes)) {
        aes128_cbc_encrypt_ni(key, iv, data, length);
        return;
    }
#endif
    /* MuPDF's CBC call advances the vector it is given, so it works on a copy and the caller's iv
       stays unchanged. */
    fz_aes aes;
    unsigned char chain[16];
    memcpy(chain, iv, 16);
    fz_aes_setkey_enc(&aes, key, 128);
    fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, length, chain, data, data);
}

void kl_sha256(const unsigned char *data, size_t length, unsigned char digest[32])
{
#if defined(KL_X86_CRYPTO)
    if (processor_has(&has_sha)) {
        sha256_ni(data, length, digest);
        return;
    }
#endif
    fz_sha256 sha256;
    fz_sha256_init(&sha256);
    fz_sha256_update(&sha256, data, length);
    fz_sha256_final(&sha256, digest);
}
