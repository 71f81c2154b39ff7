// Peak memory of opening pictures, against the project's rule (peak ≤ 3 × decoded + 200 MB), each case
// in a process of its own so that its peak is its own:
//   - a PNG followed by 500 MB of other data, opened as the passport sheet and the photo resizer open
//     pictures (the decoder must read no more of the file than the picture);
//   - a 12000 × 10000 JPEG stored sideways with an EXIF turn, taken through the ABHA workspace's load
//     (decode upright, look for ink, divide into front and back, trim each side, keep the working copy);
//   - a 48-megapixel phone photo with an EXIF turn, decoded upright as the resizers open it.
// Usage: image_memory_bench
#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "platform/memory.hpp"
#include "workspaces/abha_split.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vips/vips8>

using namespace kestrolane;

namespace {

struct Figure {
    double ms = -1;
    long peak_kib = 0;
    long decoded_kib = 0;
};

// Stacked card sides on white paper, upright `width` × `height`.
imaging::Image card_picture(int width, int height)
{
    imaging::Image page = imaging::new_image(width, height, imaging::Mode::RGB, imaging::kWhite);
    const int card_w = width * 8 / 10, card_h = height * 4 / 10;
    imaging::paste(page, imaging::new_image(card_w, card_h, imaging::Mode::RGB, { 30, 60, 160, 255 }), width / 10, height / 20);
    imaging::paste(page, imaging::new_image(card_w, card_h, imaging::Mode::RGB, { 60, 40, 30, 255 }), width / 10, height / 2 + height / 20);
    return page;
}

// The picture stored a quarter turn counter-clockwise with the tag that turns it back (6).
bool write_sideways_jpeg(const std::string& path, int upright_width, int upright_height)
{
    imaging::Image stored = imaging::rotate(card_picture(upright_width, upright_height), 1);
    vips::VImage image = vips::VImage::new_from_memory(stored.data(), stored.byte_size(), stored.width(), stored.height(), 3, VIPS_FORMAT_UCHAR).copy();
    image.set(VIPS_META_ORIENTATION, 6);
    try {
        image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
    } catch (const vips::VError&) {
        return false;
    }
    return true;
}

bool write_png_with_tail(const std::string& path, std::size_t tail_bytes)
{
    if (!imaging::save_png(card_picture(3000, 4000), path).ok())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::vector<char> block(1 << 20, 'x');
    for (std::size_t written = 0; written < tail_bytes; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return static_cast<bool>(out);
}

template <class Body>
Figure measure(Body body)
{
    return bench::in_child<Figure>([&] {
        platform::return_large_blocks_to_system(); // as the program's start-up does
        auto start = std::chrono::steady_clock::now();
        long decoded = body();
        if (decoded < 0)
            return Figure {};
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return Figure { ms, 0, decoded };
    });
}

long decode_only(const std::string& path, imaging::Alpha alpha)
{
    auto image = imaging::decode_file(path, { .apply_orientation = true, .alpha = alpha });
    return image ? static_cast<long>(image->byte_size() / 1024) : -1;
}

// The ABHA workspace's load of a picture, step by step as it takes them.
long abha_load(const std::string& path)
{
    auto img = imaging::decode_file(path, { .apply_orientation = true, .alpha = imaging::Alpha::Keep });
    if (!img || !imaging::holds_ink(*img))
        return -1;
    long decoded = static_cast<long>(img->byte_size() / 1024);
    if (img->mode() != imaging::Mode::RGB)
        *img = imaging::convert(*img, imaging::Mode::RGB);
    auto sides = split_combined_image(std::move(*img));
    if (!sides || !sides->back)
        return -1;
    imaging::Image front = std::move(sides->front), back = std::move(*sides->back);
    auto trimmed_front = trim_white(front);
    front = imaging::Image();
    auto trimmed_back = trim_white(back);
    back = imaging::Image();
    if (!trimmed_front || !trimmed_back)
        return -1;
    imaging::Image working_front = trimmed_front->copy(), working_back = trimmed_back->copy();
    return decoded;
}

void report(const char* name, const Figure& figure)
{
    if (figure.ms < 0) {
        std::printf("%-52s failed\n", name);
        return;
    }
    double decoded_mib = figure.decoded_kib / 1024.0, peak_mib = figure.peak_kib / 1024.0;
    std::printf("%-52s %8.0f %10.0f %10.0f %10.0f\n", name, figure.ms, decoded_mib, peak_mib, 3 * decoded_mib + 200);
}

} // namespace

int main()
{
    char folder[] = "/tmp/kl-image-memory-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string tail_png = std::string(folder) + "/tail.png", abha_jpeg = std::string(folder) + "/abha.jpg",
                      phone_jpeg = std::string(folder) + "/phone.jpg";
    auto write = [](auto writer) { return bench::in_child<Figure>([&] { return Figure { writer() ? 1.0 : -1.0 }; }).ms > 0; };
    if (!write([&] { return write_png_with_tail(tail_png, std::size_t { 500 } << 20); })
        || !write([&] { return write_sideways_jpeg(abha_jpeg, 10000, 12000); })
        || !write([&] { return write_sideways_jpeg(phone_jpeg, 6000, 8000); })) {
        std::fprintf(stderr, "could not write the pictures\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("%-52s %8s %10s %10s %10s\n", "case", "ms", "decoded", "peak MiB", "goal MiB");
    report("PNG 3000 x 4000 + 500 MB tail, alpha dropped", measure([&] { return decode_only(tail_png, imaging::Alpha::Drop); }));
    report("PNG 3000 x 4000 + 500 MB tail, alpha kept", measure([&] { return decode_only(tail_png, imaging::Alpha::Keep); }));
    report("JPEG 12000 x 10000, EXIF turn, ABHA load", measure([&] { return abha_load(abha_jpeg); }));
    report("JPEG 8000 x 6000, EXIF turn, decoded upright", measure([&] { return decode_only(phone_jpeg, imaging::Alpha::Drop); }));
    std::filesystem::remove_all(folder);
    return 0;
}
