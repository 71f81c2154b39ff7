#include "pdf/mupdf_shim.h"
#include "pdf/password_crypto.h"
#include "platform/threads.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* MuPDF's allocations for one document are counted against an allowance, so that a hostile file runs
 * into an error value (MuPDF first empties its cache, then raises FZ_ERROR_MEMORY) rather than the
 * kernel's out-of-memory killer. Each block carries its size in a header that keeps malloc's alignment. */
typedef union {
    size_t size;
    max_align_t align;
} block_header;

enum { MOST_BANDS = 8 };

struct band;

struct kl_pdf {
    fz_context *ctx;
    /* MuPDF's locks, so that bands of a page are drawn on several threads from one display list. */
    kl_mutex *locks[FZ_LOCK_MAX];
    kl_mutex *report_lock; /* first_error, written by whichever thread reports first */
    /* The last page drawn, kept with its display list: a second render of it (another scale) replays the
     * list instead of parsing the page again; its fonts and images stay in MuPDF's store. */
    int cached_index;
    fz_page *cached_page;
    fz_display_list *cached_list;
    fz_rect cached_bounds;
    /* The bands being drawn, while a render runs: a band's text callbacks find their band by its device. */
    struct band *bands;
    int band_count;
    fz_document *doc;
    FILE *file;
    int unlocked;
    int page_tree_broken;
    int content_exceeded; /* set by the last look at a page's streams */
    int checked_index;    /* the page whose streams were last found within the limits, or -1 */
    /* What MuPDF reported while it worked: a damaged file is repaired or read around with an error or a
     * warning, not a failure, so a render compares these before and after. */
    unsigned errors_reported;
    unsigned warnings_reported;
    unsigned data_losses_reported; /* warnings that say a stream's data ran short or was corrupt */
    char first_error[160];
    size_t memory_used;
    size_t memory_limit;
    unsigned allocations_refused; /* MuPDF then empties its store and tries again, or fails */
    /* The answer for the empty password of an AES-256 document, which MuPDF asks for at open and again
     * whenever it is asked whether a password is needed: -1 until worked out once. */
    int empty_password_answer;
};

/* Takes `size` bytes from the allowance; 0 when it has not that much left. The bands of a page allocate
 * on several threads at once. */
static int take_allowance(struct kl_pdf *pdf, size_t size)
{
    size_t used = __atomic_load_n(&pdf->memory_used, __ATOMIC_RELAXED);
    do {
        if (size > pdf->memory_limit || used > pdf->memory_limit - size) {
            __atomic_add_fetch(&pdf->allocations_refused, 1, __ATOMIC_RELAXED);
            return 0;
        }
    } while (!__atomic_compare_exchange_n(&pdf->memory_used, &used, used + size, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    return 1;
}

static void give_back(struct kl_pdf *pdf, size_t size)
{
    __atomic_sub_fetch(&pdf->memory_used, size, __ATOMIC_RELAXED);
}

static void *counted_malloc(void *user, size_t size)
{
    struct kl_pdf *pdf = user;
    if (size > SIZE_MAX - sizeof(block_header) || !take_allowance(pdf, size))
        return NULL;
    block_header *block = malloc(sizeof(block_header) + size);
    if (!block) {
        give_back(pdf, size);
        return NULL;
    }
    block->size = size;
    return block + 1;
}

static void counted_free(void *user, void *pointer)
{
    struct kl_pdf *pdf = user;
    if (!pointer)
        return;
    block_header *block = (block_header *)pointer - 1;
    give_back(pdf, block->size);
    free(block);
}

static void *counted_realloc(void *user, void *pointer, size_t size)
{
    struct kl_pdf *pdf = user;
    if (!pointer)
        return counted_malloc(user, size);
    if (size == 0) {
        counted_free(user, pointer);
        return NULL;
    }
    block_header *block = (block_header *)pointer - 1;
    size_t old_size = block->size;
    if (size > SIZE_MAX - sizeof(block_header) || (size > old_size && !take_allowance(pdf, size - old_size)))
        return NULL;
    block_header *grown = realloc(block, sizeof(block_header) + size);
    if (!grown) {
        if (size > old_size)
            give_back(pdf, size - old_size);
        return NULL;
    }
    grown->size = size;
    if (size < old_size)
        give_back(pdf, old_size - size);
    return grown + 1;
}

/* MuPDF reports what it could not read as it repairs a file or reads around a broken object; the
 * messages are counted (a render tells damaged content by them), the first is kept for the error text. */
static void keep_first_error(struct kl_pdf *pdf, const char *message)
{
    kl_mutex_lock(pdf->report_lock);
    if (!pdf->first_error[0])
        snprintf(pdf->first_error, sizeof pdf->first_error, "%s", message ? message : "");
    kl_mutex_unlock(pdf->report_lock);
}

static void count_error(void *user, const char *message)
{
    struct kl_pdf *pdf = user;
    __atomic_add_fetch(&pdf->errors_reported, 1, __ATOMIC_RELAXED);
    keep_first_error(pdf, message);
}

/* MuPDF reads around an image whose data runs short or is corrupt with a warning, and pads what is
 * missing: an image holding half its JPEG or Flate data draws as a grey or black box. Warnings of this
 * kind mean the page lost part of what it draws, whether or not the file was repaired. Warnings about
 * fonts, colour spaces or odd syntax, which good files give, are not among them, nor is a filter's own
 * "premature end", which an empty stream gives too (good files hold empty Flate streams). */
static const char *const DATA_LOSS_WARNINGS[] = {
    "padding truncated image",    /* an image stream shorter than its size needs */
    "premature end of file in jpeg",
    "jpeg error",
    "truncated image",
    "truncated packed image",
    "truncated jbig2",
    "read error; treating as end of file",
    "ignoring zlib error",
    "invalid code in 2d faxd",
    "missing pixel data",
    "image components are missing data",
    "cannot decode jbig2 image",
    "cannot complete jbig2 image",
    "Failed to decode JPX image",
};

static int is_data_loss(const char *message)
{
    if (!message)
        return 0;
    for (size_t i = 0; i < sizeof DATA_LOSS_WARNINGS / sizeof DATA_LOSS_WARNINGS[0]; ++i)
        if (strstr(message, DATA_LOSS_WARNINGS[i]))
            return 1;
    return 0;
}

static void count_warning(void *user, const char *message)
{
    struct kl_pdf *pdf = user;
    __atomic_add_fetch(&pdf->warnings_reported, 1, __ATOMIC_RELAXED);
    if (is_data_loss(message)) {
        __atomic_add_fetch(&pdf->data_losses_reported, 1, __ATOMIC_RELAXED);
        keep_first_error(pdf, message);
    }
}

static void set_message(char *message, size_t message_size, const char *text)
{
    if (message && message_size > 0)
        snprintf(message, message_size, "%s", text ? text : "");
}

static int caught_status(fz_context *ctx, char *message, size_t message_size)
{
    set_message(message, message_size, fz_caught_message(ctx));
    return fz_caught(ctx) == FZ_ERROR_MEMORY ? KL_PDF_OUT_OF_MEMORY : KL_PDF_FAILED;
}

/* How many times a band tries a busy lock before it sleeps on it. MuPDF takes its allocation lock at
 * every allocation and its glyph cache lock at every glyph it draws (about 65 000 and 17 000 times for a
 * card page at scale 4), each for a moment only: the eight bands of a page met them busy so often that,
 * measured, they spent more time asleep waiting for them than drawing. Trying again a while costs less
 * than a sleep and a wake-up. FreeType's lock is held while a glyph is rasterised, long enough to sleep. */
enum { LOCK_TRIES = 2000 };

static void lock_mupdf(void *user, int lock)
{
    kl_mutex *mutex = ((struct kl_pdf *)user)->locks[lock];
    if (lock != FZ_LOCK_FREETYPE) {
        for (int tries = 0; tries < LOCK_TRIES; ++tries)
            if (kl_mutex_trylock(mutex))
                return;
    }
    kl_mutex_lock(mutex);
}

static void unlock_mupdf(void *user, int lock)
{
    kl_mutex_unlock(((struct kl_pdf *)user)->locks[lock]);
}

static void destroy_locks(struct kl_pdf *pdf)
{
    for (int i = 0; i < FZ_LOCK_MAX; ++i) {
        kl_mutex_free(pdf->locks[i]);
        pdf->locks[i] = NULL;
    }
    kl_mutex_free(pdf->report_lock);
    pdf->report_lock = NULL;
}

static struct kl_pdf *new_handle(size_t memory_limit, char *message, size_t message_size)
{
    struct kl_pdf *pdf = calloc(1, sizeof *pdf);
    if (!pdf) {
        set_message(message, message_size, "out of memory");
        return NULL;
    }
    pdf->memory_limit = memory_limit;
    pdf->cached_index = -1;
    pdf->checked_index = -1;
    int made = 0;
    while (made < FZ_LOCK_MAX && (pdf->locks[made] = kl_mutex_new()) != NULL)
        ++made;
    pdf->report_lock = kl_mutex_new();
    if (made < FZ_LOCK_MAX || !pdf->report_lock) {
        destroy_locks(pdf);
        free(pdf);
        set_message(message, message_size, "cannot make the renderer's locks");
        return NULL;
    }
    fz_alloc_context alloc = { pdf, counted_malloc, counted_realloc, counted_free };
    fz_locks_context locks = { pdf, lock_mupdf, unlock_mupdf };
    size_t store = memory_limit / 4 < FZ_STORE_DEFAULT ? memory_limit / 4 : FZ_STORE_DEFAULT;
    pdf->ctx = fz_new_context(&alloc, &locks, store);
    if (!pdf->ctx) {
        destroy_locks(pdf);
        free(pdf);
        set_message(message, message_size, "out of memory");
        return NULL;
    }
    pdf->empty_password_answer = -1;
    fz_set_user_context(pdf->ctx, pdf);
    fz_set_warning_callback(pdf->ctx, count_warning, pdf);
    fz_set_error_callback(pdf->ctx, count_error, pdf);
    return pdf;
}

int __wrap_pdf_authenticate_password(fz_context *ctx, pdf_document *doc, const char *password);

/* Whether the document opens without a password. MuPDF's own question (fz_needs_password) calls its
 * password check from inside its own library, where the link step's wrapping (below) does not reach:
 * on an AES-256 file that ran MuPDF's slow hash four times more at every open, most of the wait before
 * the password dialog. The wrapped check is asked directly instead. */
static int opens_without_password(fz_context *ctx, pdf_document *doc)
{
    if (!doc->crypt)
        return 1;
    return __wrap_pdf_authenticate_password(ctx, doc, "") != 0;
}

/* Opens the document from `stream` (which it drops); on failure frees the handle and returns its status. */
static int open_stream(struct kl_pdf *pdf, fz_stream *stream, kl_pdf **out, char *message, size_t message_size)
{
    fz_context *ctx = pdf->ctx;
    int status = KL_PDF_OK;
    fz_var(status);
    fz_try(ctx) {
        pdf->doc = &pdf_open_document_with_stream(ctx, stream)->super;
        pdf->unlocked = opens_without_password(ctx, (pdf_document *)pdf->doc);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        status = caught_status(ctx, message, message_size);
    }
    if (status != KL_PDF_OK) {
        kl_pdf_close(pdf);
        return status;
    }
    *out = pdf;
    return KL_PDF_OK;
}

int kl_pdf_open_file(FILE *file, size_t memory_limit, kl_pdf **out, char *message, size_t message_size)
{
    *out = NULL;
    struct kl_pdf *pdf = new_handle(memory_limit, message, message_size);
    if (!pdf) {
        fclose(file);
        return KL_PDF_OUT_OF_MEMORY;
    }
    pdf->file = file;
    fz_context *ctx = pdf->ctx;
    fz_stream *stream = NULL;
    fz_var(stream);
    fz_try(ctx) {
        stream = fz_open_file_ptr_no_close(ctx, file);
    }
    fz_catch(ctx) {
        int status = caught_status(ctx, message, message_size);
        kl_pdf_close(pdf);
        return status;
    }
    return open_stream(pdf, stream, out, message, message_size);
}

int kl_pdf_open_memory(const unsigned char *data, size_t size, size_t memory_limit, kl_pdf **out,
                       char *message, size_t message_size)
{
    *out = NULL;
    struct kl_pdf *pdf = new_handle(memory_limit, message, message_size);
    if (!pdf)
        return KL_PDF_OUT_OF_MEMORY;
    fz_context *ctx = pdf->ctx;
    fz_buffer *buffer = NULL;
    fz_stream *stream = NULL;
    fz_var(buffer);
    fz_var(stream);
    fz_try(ctx) {
        buffer = fz_new_buffer_from_copied_data(ctx, data, size);
        stream = fz_open_buffer(ctx, buffer);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer); /* the stream keeps its own reference */
    }
    fz_catch(ctx) {
        int status = caught_status(ctx, message, message_size);
        kl_pdf_close(pdf);
        return status;
    }
    return open_stream(pdf, stream, out, message, message_size);
}

/* AES-256 passwords (revision 6). Each try of a password costs one run of the deliberately slow hardened
 * hash (a few milliseconds), and MuPDF's own check runs it twice a try for each of the user and the owner
 * key, for the empty password at open and again for every question whether a password is needed: 22 runs
 * for a card opened with its password. Its checks are routed here instead (the link step wraps
 * pdf_authenticate_password, see CMakeLists.txt): a try computes the validation hash of the user key,
 * then of the owner key only when the user's does not match, and the file key only for the one that
 * matched; the empty password's answer is kept. A card is then 3 runs: the empty password once, its
 * password's validation and its key. The empty password is tried as the user password only: an empty
 * owner password with a non-empty user password would make the user password meaningless. */
int __real_pdf_authenticate_password(fz_context *ctx, pdf_document *doc, const char *password);
int __wrap_pdf_authenticate_password(fz_context *ctx, pdf_document *doc, const char *password);

static unsigned long hash_runs;

unsigned long kl_pdf_password_hash_runs(void)
{
    return __atomic_load_n(&hash_runs, __ATOMIC_RELAXED);
}

enum { R6_SALT_AT = 32, R6_KEY_SALT_AT = 40, R6_KEY_LENGTH = 32, R6_HASH_LENGTH = 48, R6_PASSWORD_MOST = 127 };

/* ISO 32000-2 algorithm 2.B: the hash of `password` with an 8-byte `salt` and, for the owner key, the
 * 48-byte user key `user_key`. */
static void hardened_hash(const unsigned char *password, size_t length, const unsigned char *salt,
                          const unsigned char *user_key, unsigned char out[32])
{
    unsigned char block[64 * (R6_PASSWORD_MOST + 64 + R6_HASH_LENGTH)];
    unsigned char hash[64];
    size_t hash_length = 32;
    __atomic_add_fetch(&hash_runs, 1, __ATOMIC_RELAXED);
    fz_sha256 sha256;
    fz_sha256_init(&sha256);
    fz_sha256_update(&sha256, password, length);
    fz_sha256_update(&sha256, salt, 8);
    if (user_key)
        fz_sha256_update(&sha256, user_key, R6_HASH_LENGTH);
    fz_sha256_final(&sha256, hash);
    for (int round = 0;; ++round) {
        size_t piece = length + hash_length + (user_key ? R6_HASH_LENGTH : 0);
        unsigned char *at = block;
        memcpy(at, password, length);
        memcpy(at + length, hash, hash_length);
        if (user_key)
            memcpy(at + length + hash_length, user_key, R6_HASH_LENGTH);
        for (int copy = 1; copy < 64; ++copy)
            memcpy(block + copy * piece, block, piece);
        kl_aes128_cbc_encrypt(hash, hash + 16, block, 64 * piece);
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += block[i];
        switch (sum % 3) {
        case 0:
            kl_sha256(block, 64 * piece, hash);
            hash_length = 32;
            break;
        case 1: {
            fz_sha384 next;
            fz_sha384_init(&next);
            fz_sha384_update(&next, block, 64 * piece);
            fz_sha384_final(&next, hash);
            hash_length = 48;
            break;
        }
        default: {
            fz_sha512 next;
            fz_sha512_init(&next);
            fz_sha512_update(&next, block, 64 * piece);
            fz_sha512_final(&next, hash);
            hash_length = 64;
            break;
        }
        }
        if (round >= 63 && block[64 * piece - 1] <= round + 1 - 32)
            break;
    }
    memcpy(out, hash, 32);
}

/* 1 when `password` opens the document as `which` (0 user, 1 owner); its file key is then set. */
static int try_r6_key(fz_context *ctx, pdf_crypt *crypt, const unsigned char *password, size_t length, int owner)
{
    const unsigned char *user = pdf_crypt_user_password(ctx, crypt);
    const unsigned char *key_record = owner ? pdf_crypt_owner_password(ctx, crypt) : user;
    const unsigned char *user_key = owner ? user : NULL;
    unsigned char hash[32];
    hardened_hash(password, length, key_record + R6_SALT_AT, user_key, hash);
    if (memcmp(hash, key_record, 32) != 0)
        return 0;
    hardened_hash(password, length, key_record + R6_KEY_SALT_AT, user_key, hash);
    fz_aes aes;
    unsigned char iv[16] = { 0 };
    if (fz_aes_setkey_dec(&aes, hash, 256))
        return 0;
    fz_aes_crypt_cbc(&aes, FZ_AES_DECRYPT, R6_KEY_LENGTH, iv,
                     owner ? pdf_crypt_owner_encryption(ctx, crypt) : pdf_crypt_user_encryption(ctx, crypt),
                     pdf_crypt_key(ctx, crypt));
    return 1;
}

int __wrap_pdf_authenticate_password(fz_context *ctx, pdf_document *doc, const char *password)
{
    struct kl_pdf *pdf = fz_user_context(ctx);
    if (!pdf || !doc || !doc->crypt || pdf_crypt_revision(ctx, doc->crypt) != 6)
        return __real_pdf_authenticate_password(ctx, doc, password);
    if (!password)
        password = "";
    size_t length = strlen(password);
    if (length > R6_PASSWORD_MOST)
        length = R6_PASSWORD_MOST;
    const unsigned char *bytes = (const unsigned char *)password;
    if (length == 0) {
        if (pdf->empty_password_answer < 0)
            pdf->empty_password_answer = try_r6_key(ctx, doc->crypt, bytes, 0, 0) ? 2 : 0;
        return pdf->empty_password_answer;
    }
    if (try_r6_key(ctx, doc->crypt, bytes, length, 0))
        return 2;
    if (try_r6_key(ctx, doc->crypt, bytes, length, 1))
        return 4;
    return 0;
}

int kl_pdf_is_locked(const kl_pdf *doc)
{
    return !doc->unlocked;
}

int kl_pdf_authenticate(kl_pdf *pdf, const char *password, char *message, size_t message_size)
{
    fz_context *ctx = pdf->ctx;
    int granted = 0;
    fz_var(granted);
    fz_try(ctx) {
        granted = fz_authenticate_password(ctx, pdf->doc, password);
    }
    fz_catch(ctx) {
        return caught_status(ctx, message, message_size);
    }
    if (!granted) {
        set_message(message, message_size, "incorrect password");
        return KL_PDF_WRONG_PASSWORD;
    }
    pdf->unlocked = 1;
    return KL_PDF_OK;
}

/* Searching a malformed page tree can loop until memory runs out (a 219-byte file took over a minute to
 * exhaust 1 GB). So the search for a page gets a small allowance of its own before the page is loaded,
 * and a search that runs out of it marks the tree as broken, so that no later page pays for it again. */
enum { PAGE_SEARCH_ALLOWANCE = 8 << 20 };

static void check_page_streams(fz_context *ctx, struct kl_pdf *pdf, pdf_obj *page);

static fz_page *load_page(fz_context *ctx, struct kl_pdf *pdf, int index)
{
    if (pdf->page_tree_broken)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is damaged");
    size_t limit = pdf->memory_limit;
    if (limit - pdf->memory_used > PAGE_SEARCH_ALLOWANCE)
        pdf->memory_limit = pdf->memory_used + PAGE_SEARCH_ALLOWANCE;
    pdf_obj *page_object = NULL;
    fz_var(page_object);
    fz_try(ctx) {
        page_object = pdf_lookup_page_obj(ctx, (pdf_document *)pdf->doc, index);
    }
    fz_always(ctx) {
        pdf->memory_limit = limit;
    }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) {
            pdf->page_tree_broken = 1;
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is damaged");
        }
        fz_rethrow(ctx);
    }
    if (pdf->checked_index != index && pdf_is_dict(ctx, page_object)) {
        check_page_streams(ctx, pdf, page_object);
        pdf->checked_index = index;
    }
    return fz_load_page(ctx, pdf->doc, index);
}

static int refuse_locked(const kl_pdf *pdf, char *message, size_t message_size)
{
    if (pdf->unlocked)
        return 0;
    set_message(message, message_size, "the document needs its password");
    return 1;
}

int kl_pdf_count_pages(kl_pdf *pdf, int *count, char *message, size_t message_size)
{
    *count = 0;
    if (refuse_locked(pdf, message, message_size))
        return KL_PDF_LOCKED;
    fz_context *ctx = pdf->ctx;
    fz_try(ctx) {
        *count = fz_count_pages(ctx, pdf->doc);
    }
    fz_catch(ctx) {
        return caught_status(ctx, message, message_size);
    }
    return KL_PDF_OK;
}

int kl_pdf_page_size(kl_pdf *pdf, int index, float *width, float *height, char *message, size_t message_size)
{
    *width = *height = 0;
    if (refuse_locked(pdf, message, message_size))
        return KL_PDF_LOCKED;
    fz_context *ctx = pdf->ctx;
    fz_page *page = NULL;
    fz_var(page);
    pdf->content_exceeded = 0;
    fz_try(ctx) {
        page = load_page(ctx, pdf, index);
        fz_rect bounds = fz_bound_page(ctx, page);
        *width = bounds.x1 - bounds.x0;
        *height = bounds.y1 - bounds.y0;
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        int status = caught_status(ctx, message, message_size);
        return pdf->content_exceeded ? KL_PDF_TOO_MUCH_CONTENT : status;
    }
    return KL_PDF_OK;
}

/* A render's time limit. MuPDF checks its cookie's abort flag between the operators of a content
 * stream; a thread of our own sets it at the deadline, so a stream that inflates to gigabytes of
 * drawing is stopped instead of freezing the window that asked for the page. */
struct watchdog {
    fz_cookie *cookies; /* the page's and each band's */
    int cookie_count;
    kl_deadline *deadline;
};

static void stop_at_deadline(void *arg)
{
    struct watchdog *dog = arg;
    for (int i = 0; i < dog->cookie_count; ++i)
        __atomic_store_n(&dog->cookies[i].abort, 1, __ATOMIC_RELAXED);
}

static int start_watchdog(struct watchdog *dog, fz_cookie *cookies, int cookie_count, long time_limit_ms)
{
    dog->cookies = cookies;
    dog->cookie_count = cookie_count;
    dog->deadline = kl_deadline_start(time_limit_ms, stop_at_deadline, dog);
    return dog->deadline != NULL;
}

/* Ends the watch; 1 when the deadline had passed. */
static int stop_watchdog(struct watchdog *dog)
{
    return kl_deadline_end(dog->deadline);
}

/* The page's streams, read through once before it is drawn, so that a page which would make the
 * renderer read past the limits is refused in a fraction of a second: inflating is fast, while the
 * parser it would otherwise feed does not look at the render's time limit between tokens. */
struct stream_budget {
    pdf_document *doc;
    unsigned char *seen; /* by object number: already counted */
    int object_count;
    size_t content;
    size_t data;
    int exceeded;
};

/* Keys that lead away from what the page draws: back to the page tree, to other pages through links and
 * actions, to the document's structure, metadata and thumbnails. */
static int leads_away(fz_context *ctx, pdf_obj *key)
{
    static const char *const names[] = { "Parent", "P", "Popup", "IRT", "A", "AA", "Dest", "Next", "Prev",
        "First", "Last", "Metadata", "Thumb", "PieceInfo", "B", "StructParent", "StructParents", "Annots" };
    const char *name = pdf_to_name(ctx, key);
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (!strcmp(name, names[i]))
            return 1;
    return 0;
}

static int is_name(fz_context *ctx, pdf_obj *obj, const char *name)
{
    return pdf_is_name(ctx, obj) && !strcmp(pdf_to_name(ctx, obj), name);
}

/* Reads `stream` through and counts its inflated bytes. A stream that cannot be read is left for the
 * renderer to meet (it reads around it and says so); only passing a limit is an error here. */
static void count_stream(fz_context *ctx, struct stream_budget *budget, pdf_obj *stream, int is_content)
{
    size_t limit = is_content ? KL_PDF_PAGE_CONTENT_LIMIT - budget->content : KL_PDF_PAGE_STREAM_LIMIT;
    if (!is_content && KL_PDF_PAGE_DATA_LIMIT - budget->data < limit)
        limit = KL_PDF_PAGE_DATA_LIMIT - budget->data;
    size_t total = 0;
    fz_stream *in = NULL;
    fz_var(in);
    fz_var(total);
    fz_var(limit);
    fz_try(ctx) {
        in = pdf_open_stream(ctx, stream);
        unsigned char chunk[16384];
        size_t got;
        while (total <= limit && (got = fz_read(ctx, in, chunk, sizeof chunk)) > 0)
            total += got;
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, in);
    }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
    }
    if (total > limit)
        budget->exceeded = 1;
    if (is_content)
        budget->content += total;
    else
        budget->data += total;
}

static void walk_drawn(fz_context *ctx, struct stream_budget *budget, pdf_obj *obj, int is_content, int depth);

static void walk_children(fz_context *ctx, struct stream_budget *budget, pdf_obj *obj, int depth)
{
    if (pdf_is_array(ctx, obj)) {
        int length = pdf_array_len(ctx, obj);
        for (int i = 0; i < length && !budget->exceeded; ++i)
            walk_drawn(ctx, budget, pdf_array_get(ctx, obj, i), 0, depth + 1);
        return;
    }
    if (!pdf_is_dict(ctx, obj))
        return;
    int length = pdf_dict_len(ctx, obj);
    for (int i = 0; i < length && !budget->exceeded; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, obj, i);
        if (leads_away(ctx, key))
            continue;
        pdf_obj *value = pdf_dict_get_val(ctx, obj, i);
        /* Type 3 glyphs are content streams, each under its glyph's name. */
        if (is_name(ctx, key, "CharProcs") && pdf_is_dict(ctx, value)) {
            int glyphs = pdf_dict_len(ctx, value);
            for (int g = 0; g < glyphs && !budget->exceeded; ++g)
                walk_drawn(ctx, budget, pdf_dict_get_val(ctx, value, g), 1, depth + 2);
            continue;
        }
        walk_drawn(ctx, budget, value, 0, depth + 1);
    }
}

/* Counts the streams `obj` leads to, each once. */
static void walk_drawn(fz_context *ctx, struct stream_budget *budget, pdf_obj *obj, int is_content, int depth)
{
    if (!obj || depth > 64 || budget->exceeded)
        return;
    if (pdf_is_indirect(ctx, obj)) {
        int number = pdf_to_num(ctx, obj);
        if (number <= 0 || number >= budget->object_count || budget->seen[number])
            return;
        budget->seen[number] = 1;
        /* An object kept in an object stream is parsed out of that stream inflated, a token at a time:
         * the stream is counted before any object is taken from it. */
        pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, budget->doc, number);
        if (entry->type == 'o' && !entry->obj && entry->ofs > 0 && entry->ofs < budget->object_count
            && !budget->seen[entry->ofs]) {
            budget->seen[entry->ofs] = 1;
            pdf_obj *holder = pdf_new_indirect(ctx, budget->doc, (int)entry->ofs, 0);
            fz_try(ctx) {
                if (pdf_is_stream(ctx, holder))
                    count_stream(ctx, budget, holder, 0);
            }
            fz_always(ctx) {
                pdf_drop_obj(ctx, holder);
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
            if (budget->exceeded)
                return;
        }
        /* Loaded here so that an object too large for the document's memory ends the render at once;
         * looked up in passing, it would only be skipped with a warning, and drawing would load it again. */
        int loaded = 1;
        fz_var(loaded);
        fz_try(ctx) {
            pdf_drop_obj(ctx, pdf_load_object(ctx, budget->doc, number));
        }
        fz_catch(ctx) {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT)
                fz_rethrow(ctx);
            loaded = 0;
        }
        if (!loaded)
            return;
    }
    if (pdf_is_stream(ctx, obj)) {
        pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
        /* An image's decoder reads no more than its size needs; its dictionary still leads to colour
         * spaces and masks. */
        if (!is_name(ctx, subtype, "Image")) {
            int content = is_content || is_name(ctx, subtype, "Form")
                || pdf_dict_get_int(ctx, obj, PDF_NAME(PatternType)) == 1;
            count_stream(ctx, budget, obj, content);
        }
    }
    walk_children(ctx, budget, obj, depth);
}

/* Throws when the page object `page` draws from more than the limits allow; `pdf->content_exceeded` says
 * so. Run before MuPDF loads the page, which already reads its graphics states. */
static void check_page_streams(fz_context *ctx, struct kl_pdf *pdf, pdf_obj *page)
{
    struct stream_budget budget;
    memset(&budget, 0, sizeof budget);
    budget.doc = (pdf_document *)pdf->doc;
    budget.object_count = pdf_xref_len(ctx, budget.doc);
    budget.seen = fz_calloc(ctx, budget.object_count > 0 ? budget.object_count : 1, 1);
    /* What this read meets is the drawing's to report: a font the page never uses may be broken in a good
     * file. Only in a file that has had to be repaired does every complaint count, as for the drawing. */
    unsigned errors = pdf->errors_reported, warnings = pdf->warnings_reported, losses = pdf->data_losses_reported;
    fz_try(ctx) {
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        if (pdf_is_array(ctx, contents)) {
            int length = pdf_array_len(ctx, contents);
            for (int i = 0; i < length && !budget.exceeded; ++i)
                walk_drawn(ctx, &budget, pdf_array_get(ctx, contents, i), 1, 1);
        } else {
            walk_drawn(ctx, &budget, contents, 1, 1);
        }
        walk_drawn(ctx, &budget, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), 0, 1);
        walk_drawn(ctx, &budget, pdf_dict_get(ctx, page, PDF_NAME(Group)), 0, 1);
        pdf_obj *annotations = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        int count = pdf_array_len(ctx, annotations);
        for (int i = 0; i < count && !budget.exceeded; ++i) {
            pdf_obj *appearance = pdf_dict_get(ctx, pdf_array_get(ctx, annotations, i), PDF_NAME(AP));
            for (int kind = 0; kind < pdf_dict_len(ctx, appearance) && !budget.exceeded; ++kind) {
                pdf_obj *state = pdf_dict_get_val(ctx, appearance, kind);
                if (pdf_is_stream(ctx, state)) {
                    walk_drawn(ctx, &budget, state, 1, 2);
                    continue;
                }
                for (int s = 0; s < pdf_dict_len(ctx, state) && !budget.exceeded; ++s)
                    walk_drawn(ctx, &budget, pdf_dict_get_val(ctx, state, s), 1, 3);
            }
        }
    }
    fz_always(ctx) {
        fz_free(ctx, budget.seen);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    fz_flush_warnings(ctx);
    if (!kl_pdf_was_repaired(pdf)) {
        pdf->errors_reported = errors;
        pdf->warnings_reported = warnings;
        pdf->data_losses_reported = losses;
        pdf->first_error[0] = 0;
    }
    if (budget.exceeded) {
        pdf->content_exceeded = 1;
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page draws from more than %zu MB of content or %zu MB of other data",
                 KL_PDF_PAGE_CONTENT_LIMIT >> 20, KL_PDF_PAGE_DATA_LIMIT >> 20);
    }
}

int kl_pdf_was_repaired(kl_pdf *pdf)
{
    int repaired = 0;
    fz_var(repaired);
    fz_try(pdf->ctx) {
        repaired = pdf_was_repaired(pdf->ctx, (pdf_document *)pdf->doc);
    }
    fz_catch(pdf->ctx) {
        repaired = 1;
    }
    return repaired;
}

static void drop_cached_page(struct kl_pdf *pdf)
{
    fz_drop_display_list(pdf->ctx, pdf->cached_list);
    fz_drop_page(pdf->ctx, pdf->cached_page);
    pdf->cached_list = NULL;
    pdf->cached_page = NULL;
    pdf->cached_index = -1;
}

/* Page `index` loaded, its streams checked against the limits and its drawing recorded once into a display
 * list, or the one kept from the last render of the same page. Throws as MuPDF does. */
static void prepare_page(fz_context *ctx, struct kl_pdf *pdf, int index, fz_cookie *cookie, int *page_is_object)
{
    if (pdf->cached_index == index && pdf->cached_list) {
        *page_is_object = 1;
        return;
    }
    drop_cached_page(pdf);
    fz_page *page = NULL;
    fz_display_list *list = NULL;
    fz_device *device = NULL;
    fz_var(page);
    fz_var(list);
    fz_var(device);
    fz_try(ctx) {
        page = load_page(ctx, pdf, index);
        /* A page tree pointing at an object the file lost still gives a page, blank and of a default size. */
        *page_is_object = pdf_is_dict(ctx, pdf_page_from_fz_page(ctx, page)->obj);
        fz_rect bounds = fz_bound_page(ctx, page);
        if (!(bounds.x1 - bounds.x0 > 0 && bounds.y1 - bounds.y0 > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page has no area");
        list = fz_new_display_list(ctx, bounds);
        device = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, device, fz_identity, cookie);
        fz_close_device(ctx, device);
        pdf->cached_bounds = bounds;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
        fz_rethrow(ctx);
    }
    pdf->cached_page = page;
    pdf->cached_list = list;
    pdf->cached_index = index;
}

/* One horizontal band of the page, rows [top, bottom) of the whole bitmap, drawn from the display list in
 * a context of its own (cloned from the document's, sharing its store, its allowance and its reports). */
struct band {
    fz_context *ctx;
    fz_display_list *list;
    fz_matrix ctm;
    int width;
    int top;
    int bottom;
    unsigned char *rgb; /* the whole bitmap */
    fz_cookie *cookie;
    int status;
    char message[160];
    kl_thread *thread; /* when it is drawn on a thread of its own */
    int text_in_part;  /* one of several bands: draws only the glyphs that meet its rows */
    /* Its draw device, once made (the other bands read it to find their own), and the device's own text
     * callbacks, which the band's stand in front of. */
    fz_device *device;
    void (*fill_text)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_colorspace *, const float *, float,
                      fz_color_params);
    void (*stroke_text)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix,
                        fz_colorspace *, const float *, float, fz_color_params);
    void (*clip_text)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_rect);
    void (*clip_stroke_text)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix, fz_rect);
};

/* A text object of a page's display list holds whole paragraphs, often a whole column, and a band draws
 * all of it, clipped to its rows: every glyph is looked up in MuPDF's glyph cache (under its lock) by every
 * band, and a card page's eight bands spent more time on those lookups, and waiting for the lock, than on
 * drawing. So a band hands its draw device only the glyphs whose boxes meet its rows. The box is the one
 * MuPDF bounds the text with when it records the list and culls whole objects by (cached per glyph by
 * then), widened by more than a glyph can spill out of it as drawn (its position rounded to the glyph
 * cache's steps, antialiasing at the edges), so that what a band draws is what it drew from the whole
 * text. A glyph left out is one whose pixels all fall outside the band, which its clip would discard. */
static struct band *band_of(fz_context *ctx, fz_device *device)
{
    struct kl_pdf *pdf = fz_user_context(ctx);
    for (int i = 0; i < pdf->band_count; ++i)
        if (__atomic_load_n(&pdf->bands[i].device, __ATOMIC_ACQUIRE) == device)
            return &pdf->bands[i];
    return NULL;
}

static int glyph_meets(fz_context *ctx, const fz_text_span *span, const fz_text_item *item, fz_matrix ctm,
                       fz_rect box, float stroke_width)
{
    fz_matrix tm = span->trm;
    tm.e = item->x;
    tm.f = item->y;
    fz_matrix trm = fz_concat(tm, ctm);
    fz_rect bounds = fz_bound_glyph(ctx, span->font, item->gid, trm);
    /* A quarter of the glyph's size in pixels, and a stroke's width on top, which MuPDF's bound does not
     * hold. */
    float em = sqrtf(fabsf(trm.a * trm.d - trm.b * trm.c));
    float margin = 2 + em / 4 + stroke_width;
    return bounds.x0 - margin < box.x1 && bounds.x1 + margin > box.x0 && bounds.y0 - margin < box.y1
        && bounds.y1 + margin > box.y0;
}

/* The glyphs of `text` drawn under `ctm` that may meet `box`, as a new text object (perhaps empty); NULL when
 * they all may, and `text` itself is to be drawn. */
static fz_text *text_meeting(fz_context *ctx, const fz_text *text, fz_matrix ctm, fz_rect box,
                             float stroke_width)
{
    int all = 1;
    for (const fz_text_span *span = text->head; span && all; span = span->next)
        for (int i = 0; i < span->len && all; ++i)
            if (span->items[i].gid >= 0 && !glyph_meets(ctx, span, &span->items[i], ctm, box, stroke_width))
                all = 0;
    if (all)
        return NULL;
    fz_text *part = fz_new_text(ctx);
    fz_text_span *copy = NULL;
    fz_var(copy);
    fz_try(ctx) {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            int kept = 0;
            for (int i = 0; i < span->len; ++i)
                if (span->items[i].gid >= 0 && glyph_meets(ctx, span, &span->items[i], ctm, box, stroke_width))
                    ++kept;
            if (kept == 0)
                continue;
            copy = fz_malloc_struct(ctx, fz_text_span);
            copy->items = fz_malloc_array(ctx, kept, fz_text_item);
            copy->font = fz_keep_font(ctx, span->font);
            copy->trm = span->trm;
            copy->wmode = span->wmode;
            copy->bidi_level = span->bidi_level;
            copy->markup_dir = span->markup_dir;
            copy->language = span->language;
            copy->cap = kept;
            for (int i = 0; i < span->len; ++i)
                if (span->items[i].gid >= 0 && glyph_meets(ctx, span, &span->items[i], ctm, box, stroke_width))
                    copy->items[copy->len++] = span->items[i];
            if (part->tail)
                part->tail->next = copy;
            else
                part->head = copy;
            part->tail = copy;
            copy = NULL;
        }
    }
    fz_catch(ctx) {
        if (copy) {
            fz_free(ctx, copy->items);
            fz_free(ctx, copy);
        }
        fz_drop_text(ctx, part);
        fz_rethrow(ctx);
    }
    return part;
}

static fz_rect band_box(const struct band *band)
{
    return fz_make_rect(0, (float)band->top, (float)band->width, (float)band->bottom);
}

/* The widest a stroke of `stroke` under `ctm` reaches past the outline, in pixels. */
static float stroke_reach(const fz_stroke_state *stroke, fz_matrix ctm)
{
    float width = stroke->linewidth > 0 ? stroke->linewidth : 1;
    /* Mitred joins reach out to the mitre limit times the half width. */
    float joins = stroke->miterlimit > 1 ? stroke->miterlimit : 1;
    return width * joins * fz_matrix_expansion(ctm) + 1;
}

static void band_fill_text(fz_context *ctx, fz_device *device, const fz_text *text, fz_matrix ctm,
                           fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
    struct band *band = band_of(ctx, device);
    if (!band)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a band drew text with a device it did not make");
    fz_text *part = text_meeting(ctx, text, ctm, band_box(band), 0);
    fz_try(ctx) {
        band->fill_text(ctx, device, part ? part : text, ctm, colorspace, color, alpha, params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, part);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

static void band_stroke_text(fz_context *ctx, fz_device *device, const fz_text *text, const fz_stroke_state *stroke,
                             fz_matrix ctm, fz_colorspace *colorspace, const float *color, float alpha,
                             fz_color_params params)
{
    struct band *band = band_of(ctx, device);
    if (!band)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a band drew text with a device it did not make");
    fz_text *part = text_meeting(ctx, text, ctm, band_box(band), stroke_reach(stroke, ctm));
    fz_try(ctx) {
        band->stroke_text(ctx, device, part ? part : text, stroke, ctm, colorspace, color, alpha, params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, part);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

static void band_clip_text(fz_context *ctx, fz_device *device, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    struct band *band = band_of(ctx, device);
    if (!band)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a band drew text with a device it did not make");
    fz_text *part = text_meeting(ctx, text, ctm, band_box(band), 0);
    fz_try(ctx) {
        band->clip_text(ctx, device, part ? part : text, ctm, scissor);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, part);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

static void band_clip_stroke_text(fz_context *ctx, fz_device *device, const fz_text *text,
                                  const fz_stroke_state *stroke, fz_matrix ctm, fz_rect scissor)
{
    struct band *band = band_of(ctx, device);
    if (!band)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a band drew text with a device it did not make");
    fz_text *part = text_meeting(ctx, text, ctm, band_box(band), stroke_reach(stroke, ctm));
    fz_try(ctx) {
        band->clip_stroke_text(ctx, device, part ? part : text, stroke, ctm, scissor);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, part);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

static void draw_band(void *arg)
{
    struct band *band = arg;
    fz_context *ctx = band->ctx;
    fz_pixmap *pixmap = NULL;
    fz_device *device = NULL;
    fz_var(pixmap);
    fz_var(device);
    band->status = KL_PDF_OK;
    fz_try(ctx) {
        fz_irect box = fz_make_irect(0, band->top, band->width, band->bottom);
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, NULL, 0,
                                                  band->rgb + (size_t)band->top * band->width * 3);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        if (band->text_in_part) {
            band->fill_text = device->fill_text;
            band->stroke_text = device->stroke_text;
            band->clip_text = device->clip_text;
            band->clip_stroke_text = device->clip_stroke_text;
            device->fill_text = band_fill_text;
            device->stroke_text = band_stroke_text;
            device->clip_text = band_clip_text;
            device->clip_stroke_text = band_clip_stroke_text;
            __atomic_store_n(&band->device, device, __ATOMIC_RELEASE);
        }
        fz_run_display_list(ctx, band->list, device, band->ctm, fz_rect_from_irect(box), band->cookie);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        /* Taken back first: another band's device may be made at the same address once this one is gone. */
        __atomic_store_n(&band->device, NULL, __ATOMIC_RELEASE);
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) {
        band->status = caught_status(ctx, band->message, sizeof band->message);
    }
}

/* Below this many pixels a page is drawn in one band on the calling thread: starting threads would cost
 * more than they save. */
enum { BAND_PIXELS = 1 << 20, LEAST_BAND_ROWS = 64 };

/* Draws the prepared page into `rgb` in up to `threads` bands at once; the first failure's status. */
static int draw_bands(struct kl_pdf *pdf, fz_matrix ctm, int width, int height, int threads, unsigned char *rgb,
                      fz_cookie *cookies, char *message, size_t message_size)
{
    int count = threads;
    if ((long long)width * height < BAND_PIXELS)
        count = 1;
    if (count > height / LEAST_BAND_ROWS)
        count = height / LEAST_BAND_ROWS;
    if (count < 1)
        count = 1;
    if (count > MOST_BANDS)
        count = MOST_BANDS;
    struct band bands[MOST_BANDS];
    memset(bands, 0, sizeof bands);
    /* A warning held back in the document's context would be copied into each band's and hold back the
     * same warning there. */
    fz_flush_warnings(pdf->ctx);
    int rows = (height + count - 1) / count;
    pdf->bands = bands;
    pdf->band_count = count;
    for (int i = 0; i < count; ++i) {
        struct band *band = &bands[i];
        band->list = pdf->cached_list;
        band->ctm = ctm;
        band->width = width;
        band->top = i * rows;
        band->bottom = band->top + rows < height ? band->top + rows : height;
        band->rgb = rgb;
        band->cookie = &cookies[i];
        band->text_in_part = count > 1;
        band->ctx = i == 0 ? pdf->ctx : fz_clone_context(pdf->ctx);
        if (band->top >= band->bottom)
            continue;
        if (i > 0 && band->ctx)
            band->thread = kl_thread_start(draw_band, band);
    }
    /* The first band on this thread, and any band whose context or thread could not be had. */
    for (int i = 0; i < count; ++i) {
        struct band *band = &bands[i];
        if (band->top >= band->bottom || band->thread)
            continue;
        if (!band->ctx)
            band->ctx = pdf->ctx;
        draw_band(band);
    }
    int status = KL_PDF_OK;
    for (int i = 0; i < count; ++i) {
        struct band *band = &bands[i];
        if (band->thread)
            kl_thread_join(band->thread);
        if (band->top < band->bottom && band->status != KL_PDF_OK && status == KL_PDF_OK) {
            status = band->status;
            set_message(message, message_size, band->message);
        }
        if (band->ctx && band->ctx != pdf->ctx) {
            fz_flush_warnings(band->ctx);
            fz_drop_context(band->ctx);
        }
    }
    pdf->bands = NULL;
    pdf->band_count = 0;
    fz_flush_warnings(pdf->ctx);
    return status;
}

int kl_pdf_render(kl_pdf *pdf, int index, int width, int height, int threads, long time_limit_ms,
                  unsigned char *rgb, char *message, size_t message_size)
{
    if (refuse_locked(pdf, message, message_size))
        return KL_PDF_LOCKED;
    if (width <= 0 || height <= 0 || width > INT_MAX / 3) {
        set_message(message, message_size, "bitmap size out of range");
        return KL_PDF_FAILED;
    }
    fz_context *ctx = pdf->ctx;
    /* The page's cookie, then one for each band. */
    fz_cookie cookies[1 + MOST_BANDS];
    memset(cookies, 0, sizeof cookies);
    struct watchdog dog;
    if (!start_watchdog(&dog, cookies, 1 + MOST_BANDS, time_limit_ms > 0 ? time_limit_ms : 1)) {
        set_message(message, message_size, "cannot start the render's time limit");
        return KL_PDF_FAILED;
    }
    /* MuPDF holds back a warning that repeats the one before it: flushed, every warning of this render
     * reaches the count, even one the last render ended with. */
    fz_flush_warnings(ctx);
    unsigned errors_before = pdf->errors_reported;
    unsigned warnings_before = pdf->warnings_reported;
    unsigned losses_before = pdf->data_losses_reported;
    unsigned refusals_before = pdf->allocations_refused;
    pdf->content_exceeded = 0;
    pdf->first_error[0] = 0;
    int page_is_object = 1;
    int status = KL_PDF_OK;
    fz_var(status);
    fz_var(page_is_object);
    fz_try(ctx) {
        prepare_page(ctx, pdf, index, &cookies[0], &page_is_object);
    }
    fz_catch(ctx) {
        status = caught_status(ctx, message, message_size);
    }
    if (status == KL_PDF_OK) {
        fz_rect bounds = pdf->cached_bounds;
        /* The page covers the whole bitmap, as its size was rounded up from points times scale. */
        fz_matrix ctm = fz_pre_translate(fz_scale(width / (bounds.x1 - bounds.x0), height / (bounds.y1 - bounds.y0)),
                                         -bounds.x0, -bounds.y0);
        status = draw_bands(pdf, ctm, width, height, threads < 1 ? 1 : threads, rgb, &cookies[1], message, message_size);
    }
    int timed_out = stop_watchdog(&dog);
    int errors = 0;
    int incomplete = 0;
    for (int i = 0; i < 1 + MOST_BANDS; ++i) {
        errors += cookies[i].errors;
        incomplete += cookies[i].incomplete;
    }
    /* Warnings alone are common in good files (fonts, odd but harmless syntax); in a file that had to be
     * repaired they mean the page met the damage. */
    int warned = pdf->warnings_reported != warnings_before && kl_pdf_was_repaired(pdf);
    int lost_data = pdf->data_losses_reported != losses_before;
    int damaged = !page_is_object || errors > 0 || incomplete > 0 || pdf->errors_reported != errors_before || warned
        || lost_data;
    if (timed_out || status != KL_PDF_OK || damaged) {
        /* Kept only when whole: a page that failed is parsed again next time, and a damaged image that may
         * sit decoded in the store is dropped, so that drawing the page again meets the damage again
         * instead of drawing it silently. */
        drop_cached_page(pdf);
        if (damaged)
            fz_empty_store(ctx);
    }
    if (timed_out) {
        set_message(message, message_size, "drawing the page took longer than its time limit");
        return KL_PDF_TIMED_OUT;
    }
    if (pdf->content_exceeded)
        return KL_PDF_TOO_MUCH_CONTENT;
    if (status != KL_PDF_OK)
        return status;
    /* The display list reads around what fails while it is replayed, a memory failure too. */
    if (damaged && pdf->allocations_refused != refusals_before) {
        set_message(message, message_size, "out of memory");
        return KL_PDF_OUT_OF_MEMORY;
    }
    if (damaged) {
        if (!page_is_object)
            set_message(message, message_size, "the page object is missing");
        else if (pdf->first_error[0])
            set_message(message, message_size, pdf->first_error);
        else
            set_message(message, message_size, "parts of the page could not be read");
        return KL_PDF_DAMAGED_CONTENT;
    }
    return KL_PDF_OK;
}

void kl_pdf_drop_cached(kl_pdf *pdf)
{
    if (pdf && pdf->ctx)
        fz_empty_store(pdf->ctx);
}

void kl_pdf_close(kl_pdf *pdf)
{
    if (!pdf)
        return;
    if (pdf->ctx) {
        drop_cached_page(pdf);
        fz_try(pdf->ctx) {
            fz_drop_document(pdf->ctx, pdf->doc);
        }
        fz_catch(pdf->ctx) {
            /* nothing left to report to */
        }
        fz_drop_context(pdf->ctx);
    }
    if (pdf->file)
        fclose(pdf->file);
    destroy_locks(pdf);
    free(pdf);
}
