// Peak memory of the ABHA workspace's load of one picture, against its decoded size: a PNG of a few
// hundred kilobytes that declares 10000 × 11999 pixels (just under the decoder's 120-megapixel bound)
// with a card front above a card back, taken through the workspace's own steps — decode, divide into
// front and back, trim each side, keep the card and the working copy the enhancer edits. Each case
// runs in a process of its own, so its peak is its own. Goal: peak ≤ 3 × decoded + 200 MB.
// Usage: abha_load_bench
#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "platform/memory.hpp"
#include "workspaces/abha_split.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace kestrolane;

namespace {

struct Figure {
    double ms = -1;
    long peak_kib = 0;
    long decoded_kib = 0;
};

constexpr int WIDTH = 10000, HEIGHT = 11999;

// White paper with two dark cards stacked, so the picture divides into a front and a back.
bool write_picture(const std::string& path)
{
    imaging::Image page = imaging::new_image(WIDTH, HEIGHT, imaging::Mode::RGB, imaging::kWhite);
    imaging::paste(page, imaging::new_image(8000, 5000, imaging::Mode::RGB, { 30, 60, 160, 255 }), 1000, 500);
    imaging::paste(page, imaging::new_image(8000, 5000, imaging::Mode::RGB, { 60, 40, 30, 255 }), 1000, 6500);
    return imaging::save_png(page, path, { .compression = 9 }).ok();
}

Figure load(const std::string& path)
{
    return bench::in_child<Figure>([&] {
        platform::return_large_blocks_to_system(); // as the program's start-up does
        auto start = std::chrono::steady_clock::now();
        auto img = imaging::decode_file(path, { .apply_orientation = true, .alpha = imaging::Alpha::Drop });
        if (!img)
            return Figure {};
        long decoded = static_cast<long>(img->byte_size() / 1024);
        auto sides = split_combined_image(std::move(*img));
        if (!sides || !sides->back)
            return Figure {};
        imaging::Image front = std::move(sides->front), back = std::move(*sides->back);
        auto trimmed_front = trim_white(front);
        front = imaging::Image();
        auto trimmed_back = trim_white(back);
        back = imaging::Image();
        if (!trimmed_front || !trimmed_back)
            return Figure {};
        imaging::Image working_front = trimmed_front->copy(), working_back = trimmed_back->copy();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return Figure { ms, 0, decoded };
    });
}

} // namespace

int main()
{
    char folder[] = "/tmp/kl-abha-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string path = std::string(folder) + "/combined.png";
    bool written = bench::in_child<Figure>([&] { return Figure { write_picture(path) ? 1.0 : -1.0 }; }).ms > 0;
    if (!written) {
        std::fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    Figure figure = load(path);
    double decoded_mib = figure.decoded_kib / 1024.0, peak_mib = figure.peak_kib / 1024.0;
    std::printf("picture %d x %d PNG, %.0f KB on disk, %.0f MiB decoded\n", WIDTH, HEIGHT, std::filesystem::file_size(path) / 1024.0, decoded_mib);
    std::printf("%-34s %9s %10s %14s\n", "case", "ms", "peak MiB", "goal MiB");
    std::printf("%-34s %9.0f %10.0f %14.0f\n", "ABHA load: decode, divide, trim", figure.ms, peak_mib, 3 * decoded_mib + 200);
    std::filesystem::remove_all(folder);
    return 0;
}
