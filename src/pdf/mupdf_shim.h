/* The only code that calls MuPDF. MuPDF reports errors with setjmp/longjmp, which must never unwind
 * through C++ frames, so every call is made here, in plain C, inside fz_try/fz_catch, and comes back
 * as a status code and a message. */
#ifndef KL_PDF_MUPDF_SHIM_H
#define KL_PDF_MUPDF_SHIM_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kl_pdf kl_pdf;

enum kl_pdf_status {
    KL_PDF_OK = 0,
    KL_PDF_FAILED = 1,        /* MuPDF raised an error; the message says what */
    KL_PDF_OUT_OF_MEMORY = 2, /* the document's memory allowance (or the machine's) ran out */
    KL_PDF_LOCKED = 3,        /* the document still needs its password */
    KL_PDF_WRONG_PASSWORD = 4,
    KL_PDF_DAMAGED_CONTENT = 5, /* the page drew, but parts of it could not be read or decrypted */
    KL_PDF_TIMED_OUT = 6,       /* drawing the page was stopped at its time limit */
    KL_PDF_TOO_MUCH_CONTENT = 7, /* the page draws from more than KL_PDF_PAGE_CONTENT_LIMIT or
                                    KL_PDF_PAGE_DATA_LIMIT bytes, once inflated */
};

/* What a page may make the renderer read before it draws, inflated: its content streams (the page's own,
 * its forms', tiling patterns', Type 3 glyphs' and annotation appearances'), which the renderer parses a
 * token at a time, and the other streams it draws from (fonts, colour profiles, functions, character
 * maps), each and together. Images are not counted: their decoders read no more than their size needs.
 * The largest card and document pages hold a few hundred kilobytes of content and a few megabytes of
 * fonts; a content stream that inflates to gigabytes of white space or comments would keep the parser
 * busy for many seconds without drawing anything. */
#define KL_PDF_PAGE_CONTENT_LIMIT ((size_t)32 << 20)
#define KL_PDF_PAGE_STREAM_LIMIT ((size_t)64 << 20)
#define KL_PDF_PAGE_DATA_LIMIT ((size_t)192 << 20)

/* Opens a PDF read from `file`, which the handle owns from here on (closed on failure too).
 * `memory_limit` caps what MuPDF itself may allocate for this document, in bytes. */
int kl_pdf_open_file(FILE *file, size_t memory_limit, kl_pdf **out, char *message, size_t message_size);

/* Opens a PDF from bytes; they are copied, so the caller's buffer may go at once. */
int kl_pdf_open_memory(const unsigned char *data, size_t size, size_t memory_limit, kl_pdf **out,
                       char *message, size_t message_size);

/* 1 while the document needs a password that has not been given, else 0. */
int kl_pdf_is_locked(const kl_pdf *doc);

/* Tries `password` (UTF-8) as the user and as the owner password. */
int kl_pdf_authenticate(kl_pdf *doc, const char *password, char *message, size_t message_size);

int kl_pdf_count_pages(kl_pdf *doc, int *count, char *message, size_t message_size);

/* The page's size in points, after its /Rotate. */
int kl_pdf_page_size(kl_pdf *doc, int index, float *width, float *height, char *message, size_t message_size);

/* 1 when MuPDF had to rebuild the document's cross-reference table (a cut-off or edited file), else 0.
 * May turn 1 later, when a page needs an object the table did not hold. */
int kl_pdf_was_repaired(kl_pdf *doc);

/* Draws page `index` with its annotations onto white, stretched over exactly width x height pixels of
 * `rgb` (3 bytes a pixel, rows of width * 3 bytes, no padding), in horizontal bands on up to `threads`
 * threads (one for a small bitmap). The page is parsed once into a display list, kept for the next render
 * of the same page. Drawing is stopped once it has taken `time_limit_ms` milliseconds (KL_PDF_TIMED_OUT).
 * A page whose objects or content MuPDF reported as unreadable while it drew gives
 * KL_PDF_DAMAGED_CONTENT; `rgb` then holds whatever was drawn. */
int kl_pdf_render(kl_pdf *doc, int index, int width, int height, int threads, long time_limit_ms,
                  unsigned char *rgb, char *message, size_t message_size);

/* Drops what the renderer keeps between pages (decoded images, glyphs) and nobody else holds. */
void kl_pdf_drop_cached(kl_pdf *doc);

void kl_pdf_close(kl_pdf *doc);

/* How many times this process has run the AES-256 password hash, which is slow by design: for the tests
 * and benchmarks that count what opening a protected card costs. */
unsigned long kl_pdf_password_hash_runs(void);

/* How many glyphs this process's renders have handed to their bands' draw devices (the glyphs outside a
 * band are not handed to it): for the tests and benchmarks that count what drawing a page in bands costs. */
unsigned long kl_pdf_band_glyphs(void);

#ifdef __cplusplus
}
#endif

#endif
