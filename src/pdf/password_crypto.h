#ifndef KL_PASSWORD_CRYPTO_H
#define KL_PASSWORD_CRYPTO_H
/* The two primitives AES-256 passwords (revision 6) spend their time in: the hardened hash runs at
 * least 64 rounds of an AES-128-CBC encryption and a SHA-2 digest of a few kilobytes. MuPDF's own
 * portable code takes about 17 microseconds a round for each of the two, measured on this project's
 * machines; with the processor's AES and SHA instructions, where it has them, about 3 each, so that a
 * card's three hash runs cost a fraction of what they did. Where the instructions are missing, MuPDF's
 * code does the work. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `data` (`length` bytes, a multiple of 16) encrypted in place with AES-128 in CBC mode. */
void kl_aes128_cbc_encrypt(const unsigned char key[16], const unsigned char iv[16], unsigned char *data, size_t length);

/* The SHA-256 digest of `length` bytes. */
void kl_sha256(const unsigned char *data, size_t length, unsigned char digest[32]);

#ifdef __cplusplus
}
#endif

#endif
