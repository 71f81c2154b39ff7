#include "pdf/mupdf_shim.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* MuPDF's allocations for one document are counted against an allowance, so that a hostile file runs
 * into an error value (MuPDF first empties its cache, then raises FZ_ERROR_MEMORY) rather than the
 * kernel's out-of-memory killer. Each block carries its size in a header that keeps malloc's alignment. */
typedef union {
    size_t size;
    max_align_t align;
} block_header;

struct kl_pdf {
    fz_context *ctx;
    fz_document *doc;
    FILE *file;
    int unlocked;
    int page_tree_broken;
    size_t memory_used;
    size_t memory_limit;
};

static void *counted_malloc(void *user, size_t size)
{
    struct kl_pdf *pdf = user;
    if (size > pdf->memory_limit - pdf->memory_used || size > SIZE_MAX - sizeof(block_header))
        return NULL;
    block_header *block = malloc(sizeof(block_header) + size);
    if (!block)
        return NULL;
    block->size = size;
    pdf->memory_used += size;
    return block + 1;
}

static void counted_free(void *user, void *pointer)
{
    struct kl_pdf *pdf = user;
    if (!pointer)
        return;
    block_header *block = (block_header *)pointer - 1;
    pdf->memory_used -= block->size;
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
    if (size > old_size && (size - old_size > pdf->memory_limit - pdf->memory_used
                            || size > SIZE_MAX - sizeof(block_header)))
        return NULL;
    block_header *grown = realloc(block, sizeof(block_header) + size);
    if (!grown)
        return NULL;
    grown->size = size;
    pdf->memory_used = pdf->memory_used - old_size + size;
    return grown + 1;
}

/* Damaged files make MuPDF print warnings as it repairs them; nobody reads them here. */
static void ignore_message(void *user, const char *message)
{
    (void)user;
    (void)message;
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

static struct kl_pdf *new_handle(size_t memory_limit, char *message, size_t message_size)
{
    struct kl_pdf *pdf = calloc(1, sizeof *pdf);
    if (!pdf) {
        set_message(message, message_size, "out of memory");
        return NULL;
    }
    pdf->memory_limit = memory_limit;
    fz_alloc_context alloc = { pdf, counted_malloc, counted_realloc, counted_free };
    size_t store = memory_limit / 4 < FZ_STORE_DEFAULT ? memory_limit / 4 : FZ_STORE_DEFAULT;
    pdf->ctx = fz_new_context(&alloc, NULL, store);
    if (!pdf->ctx) {
        free(pdf);
        set_message(message, message_size, "out of memory");
        return NULL;
    }
    fz_set_warning_callback(pdf->ctx, ignore_message, NULL);
    fz_set_error_callback(pdf->ctx, ignore_message, NULL);
    return pdf;
}

/* Opens the document from `stream` (which it drops); on failure frees the handle and returns its status. */
static int open_stream(struct kl_pdf *pdf, fz_stream *stream, kl_pdf **out, char *message, size_t message_size)
{
    fz_context *ctx = pdf->ctx;
    int status = KL_PDF_OK;
    fz_var(status);
    fz_try(ctx) {
        pdf->doc = &pdf_open_document_with_stream(ctx, stream)->super;
        pdf->unlocked = !fz_needs_password(ctx, pdf->doc);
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

static fz_page *load_page(fz_context *ctx, struct kl_pdf *pdf, int index)
{
    if (pdf->page_tree_broken)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree is damaged");
    size_t limit = pdf->memory_limit;
    if (limit - pdf->memory_used > PAGE_SEARCH_ALLOWANCE)
        pdf->memory_limit = pdf->memory_used + PAGE_SEARCH_ALLOWANCE;
    fz_try(ctx) {
        pdf_lookup_page_obj(ctx, (pdf_document *)pdf->doc, index);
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
        return caught_status(ctx, message, message_size);
    }
    return KL_PDF_OK;
}

int kl_pdf_render(kl_pdf *pdf, int index, int width, int height, unsigned char *rgb, char *message,
                  size_t message_size)
{
    if (refuse_locked(pdf, message, message_size))
        return KL_PDF_LOCKED;
    if (width <= 0 || height <= 0 || width > INT_MAX / 3) {
        set_message(message, message_size, "bitmap size out of range");
        return KL_PDF_FAILED;
    }
    fz_context *ctx = pdf->ctx;
    fz_page *page = NULL;
    fz_pixmap *pixmap = NULL;
    fz_device *device = NULL;
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        page = load_page(ctx, pdf, index);
        fz_rect bounds = fz_bound_page(ctx, page);
        float page_width = bounds.x1 - bounds.x0;
        float page_height = bounds.y1 - bounds.y0;
        if (!(page_width > 0 && page_height > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page has no area");
        /* The page covers the whole bitmap, as its size was rounded up from points times scale. */
        fz_matrix ctm = fz_pre_translate(fz_scale(width / page_width, height / page_height), -bounds.x0, -bounds.y0);
        pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, NULL, 0, width * 3, rgb);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_page(ctx, page, device, ctm, NULL);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        return caught_status(ctx, message, message_size);
    }
    return KL_PDF_OK;
}

void kl_pdf_close(kl_pdf *pdf)
{
    if (!pdf)
        return;
    if (pdf->ctx) {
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
    free(pdf);
}
