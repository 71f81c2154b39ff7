#include "imaging/vips_bridge.hpp"

#include "util/worker_pool.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace imaging::detail {

namespace {

std::once_flag g_vips_once;
bool g_vips_ok = false;

void drop_log_message(const char*, GLogLevelFlags, const char*, gpointer) { }

// The library decodes a picture it is to read in any order into a file of the shared temporary folder,
// readable by every account, once the picture is over its disc threshold (100 MB by default); the
// pixels are there for as long as the picture is open and are never overwritten. A citizen's photo
// must not reach a folder others can read, so the threshold is put far above the largest picture we
// decode (kMaxDecodePixels, even at 16 bits and four bands): every picture stays in memory, where
// the bound on decoded sizes already keeps it. Returns whether the library took the new threshold.
constexpr std::uint64_t DISC_THRESHOLD_BYTES = std::uint64_t { 1024 } << 30;

bool keep_pixels_in_memory()
{
    // The threshold is one of the library's own start-up options; a parsed option outranks the
    // environment, so a VIPS_DISC_THRESHOLD left in it does not bring the files back.
    GOptionContext* context = g_option_context_new(nullptr);
    GOptionGroup* group = g_option_group_new("vips", "", "", nullptr, nullptr);
    vips_add_option_entries(group);
    g_option_context_set_main_group(context, group); // the context owns the group now
    char program[] = "kestrolane";
    char threshold[] = "--vips-disc-threshold=1024g";
    char* arguments[] = { program, threshold, nullptr };
    char** argv = arguments;
    int argc = 2;
    GError* error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    if (error)
        g_error_free(error);
    g_option_context_free(context);
    return parsed && vips_get_disc_threshold() >= DISC_THRESHOLD_BYTES;
}

// Copies each band of scanlines that vips hands us into the target image, in order.
int copy_rows(VipsRegion* region, VipsRect* area, void* target)
{
    auto& image = *static_cast<Image*>(target);
    std::size_t bytes = static_cast<std::size_t>(area->width) * image.channels();
    for (int y = area->top; y < area->top + area->height; ++y)
        std::memcpy(image.pixel(area->left, y), VIPS_REGION_ADDR(region, area->left, y), bytes);
    return 0;
}

struct Placed {
    Image* target;
    int x;
    int y;
};

int copy_rows_at(VipsRegion* region, VipsRect* area, void* placed)
{
    auto& at = *static_cast<Placed*>(placed);
    std::size_t bytes = static_cast<std::size_t>(area->width) * at.target->channels();
    for (int y = area->top; y < area->top + area->height; ++y)
        std::memcpy(at.target->pixel(at.x + area->left, at.y + y), VIPS_REGION_ADDR(region, area->left, y), bytes);
    return 0;
}

} // namespace

util::Status ensure_vips()
{
    std::call_once(g_vips_once, [] {
        if (VIPS_INIT("kestrolane") != 0)
            return;
        // Without it no picture is opened at all: better no image than a citizen's pixels on disc.
        if (!keep_pixels_in_memory())
            return;
        vips_concurrency_set(util::worker_count());
        // Our images wrap caller memory: a cached operation could outlive that memory, or be found again
        // by a new image at the same address, so nothing is cached.
        vips_cache_set_max(0);
        // A damaged file becomes an error value; the warnings on the way need not reach a terminal nobody reads.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            drop_log_message, nullptr);
        g_vips_ok = true;
    });
    if (!g_vips_ok)
        return util::Status::failure("The image library could not be started.");
    return {};
}

vips::VImage wrap(const Image& image)
{
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.data()), image.byte_size(), image.width(),
        image.height(), image.channels(), VIPS_FORMAT_UCHAR);
}

util::Result<Image> materialise(const vips::VImage& source)
{
    VipsImage* in = source.get_image();
    Mode mode;
    switch (in->Bands) {
    case 1: mode = Mode::L; break;
    case 3: mode = Mode::RGB; break;
    case 4: mode = Mode::RGBA; break;
    default: return util::Result<Image>::failure("The image has an unsupported number of channels.");
    }
    if (in->BandFmt != VIPS_FORMAT_UCHAR)
        return util::Result<Image>::failure("The image is not 8-bit after conversion.");
    try {
        Image out(in->Xsize, in->Ysize, mode);
        if (out.empty())
            return out;
        if (vips_sink_disc(in, copy_rows, &out) != 0)
            return util::Result<Image>::failure(vips_failure("The image could not be processed"));
        return out;
    } catch (const std::bad_alloc&) {
        return util::Result<Image>::failure("Not enough memory for the image.");
    }
}

util::Status materialise_into(const vips::VImage& source, Image& target, int x, int y)
{
    if (x < 0 || y < 0 || x + source.width() > target.width() || y + source.height() > target.height())
        return util::Status::failure("The image does not fit where it was to be placed.");
    if (source.format() != VIPS_FORMAT_UCHAR)
        return util::Status::failure("The image is not 8-bit after conversion.");
    try {
        vips::VImage in = source;
        int bands = target.channels();
        if (bands == 1 && in.bands() >= 3)
            in = in.extract_band(0, vips::VImage::option()->set("n", 3)).colourspace(VIPS_INTERPRETATION_B_W);
        if (in.bands() == 1 && bands > 1)
            in = vips::VImage::bandjoin({ in, in, in });
        if (in.bands() > bands)
            in = in.extract_band(0, vips::VImage::option()->set("n", bands));
        if (in.bands() == 3 && bands == 4)
            in = in.bandjoin(255.0);
        if (in.bands() != bands)
            return util::Status::failure("The image has an unsupported number of channels.");
        Placed placed { &target, x, y };
        if (vips_sink_disc(in.get_image(), copy_rows_at, &placed) != 0)
            return util::Status::failure(vips_failure("The image could not be processed"));
        return {};
    } catch (const vips::VError&) {
        return util::Status::failure(vips_failure("The image could not be processed"));
    }
}

util::Status read_in_order(const vips::VImage& source, const std::string& what, const std::function<void(const RowStrip&)>& take)
{
    VipsImage* in = source.get_image();
    int tile_width = 0, tile_height = 0, strip_rows = 0;
    vips_get_tile_size(in, &tile_width, &tile_height, &strip_rows);
    strip_rows = std::clamp(strip_rows, 16, 256);
    VipsRegion* region = vips_region_new(in);
    if (!region)
        return util::Status::failure(vips_failure(what));
    util::Status outcome;
    for (int top = 0; top < in->Ysize; top += strip_rows) {
        VipsRect rect { 0, top, in->Xsize, std::min(strip_rows, in->Ysize - top) };
        if (vips_region_prepare(region, &rect) != 0) {
            outcome = util::Status::failure(vips_failure(what));
            break;
        }
        take({ top, rect.height, reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, 0, top)),
            static_cast<std::size_t>(VIPS_REGION_LSKIP(region)) });
    }
    g_object_unref(region);
    return outcome;
}

std::string vips_failure(const std::string& what)
{
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // vips repeats one cause on several lines; the first line says it.
    if (auto newline = text.find('\n'); newline != std::string::npos)
        text.resize(newline);
    return text.empty() ? what + "." : what + ": " + text;
}

} // namespace imaging::detail
