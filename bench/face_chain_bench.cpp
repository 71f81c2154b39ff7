// Times one rendering of the face enhancer's chain (the full-resolution result and the reduced
// preview copy), the work every slider movement does, against Python Pillow doing the same steps on
// the same pixels, and says how far the two results lie apart. The goal is for the slowest of the
// settings at each size (the worst an operator meets); it prints that too, with the core count.
//
// Beside the wall time it prints the CPU time of every thread for one rendering: on a machine that
// others load, the wall figure swells and the CPU figure moves little.
//
// Usage: face_chain_bench [repeats] [--ours]   (--ours: without the Pillow reference)
#include "bench_support.hpp"
#include "imaging/geometry.hpp"
#include "photo_enhancer/face_enhancement_chain.hpp"
#include "platform/memory.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace imaging;
using kestrolane::FaceSettings;

namespace {

// A face-like photo: a warm lit oval on a cooler background, with sensor noise and a few hard edges.
Image make_face(int width, int height)
{
    Image face(width, height, Mode::RGB);
    std::uint32_t seed = 777;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int n = static_cast<int>(seed >> 28) - 8;
            double d = std::hypot((x - width / 2.0) / width, (y - height / 2.5) / height);
            bool edge = (x / (width / 8)) % 3 == 0 && y > height * 3 / 4;
            std::uint8_t* p = face.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(200 - 260 * d) + n - (edge ? 60 : 0), 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(160 - 220 * d) + n - (edge ? 60 : 0), 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(130 - 150 * d) + n, 0, 255));
        }
    return face;
}

// One rendering: the chain, then the preview copy.
Image render(const Image& photo, const FaceSettings& settings)
{
    Image result = std::move(kestrolane::enhance_face(photo, settings)).value();
    (void)kestrolane::face_preview(result);
    return result;
}

bool write_raw(const std::string& path, const Image& image)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(image.data(), 1, image.byte_size(), f) == image.byte_size();
    return std::fclose(f) == 0 && ok;
}

bool read_raw(const std::string& path, Image& image)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fread(image.data(), 1, image.byte_size(), f) == image.byte_size();
    std::fclose(f);
    return ok;
}

// Pillow's median for the same rendering, from the reference script run with an argument vector;
// it leaves its full-resolution result in `out_raw`. Negative when it could not run.
double pillow_ms(const std::string& in_raw, const std::string& out_raw, const Image& photo, const FaceSettings& s, int repeats)
{
    auto num = [](double v) { char text[32]; std::snprintf(text, sizeof text, "%.17g", v); return std::string(text); };
    std::vector<std::string> argv = { "/usr/bin/python3", KL_BENCH_DIR "/face_chain_reference.py", in_raw, out_raw,
        std::to_string(photo.width()), std::to_string(photo.height()), num(s.shadow), num(s.contrast), num(s.color), num(s.sharp),
        num(s.smooth), std::to_string(repeats) };
    bool ran = false;
    std::string out = bench::run_reference(argv, &ran);
    double ms = -1;
    if (!ran || std::sscanf(out.c_str(), "%lf", &ms) != 1)
        return -1;
    return ms;
}

// The largest difference of one channel value and the share of values that differ at all.
struct Agreement {
    int max_diff = -1;
    double differing_percent = 0;
};
Agreement compare(const Image& a, const Image& b)
{
    Agreement result { 0, 0 };
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.byte_size(); ++i) {
        int d = std::abs(a.data()[i] - b.data()[i]);
        result.max_diff = std::max(result.max_diff, d);
        differing += d != 0;
    }
    result.differing_percent = 100.0 * differing / a.byte_size();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    platform::return_large_blocks_to_system(); // as the program's start-up does: large blocks come fresh from the system
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    const bool reference = !(argc > 2 && std::string(argv[2]) == "--ours");
    char folder[] = "/tmp/kl-face-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string in_raw = std::string(folder) + "/face.rgb", out_raw = std::string(folder) + "/pillow.rgb";
    std::printf("one rendering = chain at full resolution + Lanczos preview within 240 x 270; median of %d runs; %u cores\n\n", repeats,
        std::thread::hardware_concurrency());
    std::printf("%-12s %-16s %9s %9s %10s %9s %9s %10s   %s\n", "photo", "settings", "ours ms", "CPU ms", "Pillow ms", "speed-up",
        "max diff", "differ %", "goal");

    struct Case {
        int width, height;
        double goal_ms;
    };
    struct Named {
        const char* name;
        FaceSettings settings;
    };
    std::vector<std::string> worst_lines;
    for (Case c : { Case { 480, 540, 8 }, Case { 1200, 1500, 40 } }) {
        double worst = 0;
        const char* worst_name = "";
        Image photo = make_face(c.width, c.height);
        if (!write_raw(in_raw, photo)) {
            std::perror("write");
            return 1;
        }
        for (Named n : { Named { "initial", kestrolane::FACE_INITIAL_SETTINGS }, Named { "1-click preset", kestrolane::FACE_MAGIC_FIX_SETTINGS },
                 Named { "smooth 1.0", { 1.0, 1.1, 1.2, 1.5, 1.0 } }, Named { "preset, sharp 0", { 1.45, 1.15, 1.3, 0.0, 0.15 } } }) {
            render(photo, n.settings); // warm-up: the resampler's start, page faults
            const bench::WallAndCpu measured = bench::median_wall_and_cpu(repeats, [&] { render(photo, n.settings); });
            const double ours = measured.wall_ms;
            double theirs = reference ? pillow_ms(in_raw, out_raw, photo, n.settings, repeats) : -1;
            Agreement agreement;
            Image pillow_result(c.width, c.height, Mode::RGB);
            if (theirs > 0 && read_raw(out_raw, pillow_result))
                agreement = compare(std::move(kestrolane::enhance_face(photo, n.settings)).value(), pillow_result);
            char size[24], ratio[16] = "n/a", goal[48];
            std::snprintf(size, sizeof size, "%dx%d", c.width, c.height);
            if (theirs > 0)
                std::snprintf(ratio, sizeof ratio, "%.1fx", theirs / ours);
            std::snprintf(goal, sizeof goal, "<= %.0f ms at the worst setting", c.goal_ms);
            if (ours > worst) {
                worst = ours;
                worst_name = n.name;
            }
            std::printf("%-12s %-16s %9.2f %9.2f %10.2f %9s %9d %10.2f   %s\n", size, n.name, ours, measured.cpu_ms, theirs, ratio,
                agreement.max_diff, agreement.differing_percent, goal);
            std::fflush(stdout);
        }
        char line[160];
        std::snprintf(line, sizeof line, "%dx%d: worst setting (%s) %.2f ms, goal <= %.0f ms", c.width, c.height, worst_name, worst, c.goal_ms);
        worst_lines.push_back(line);
    }
    std::printf("\n");
    for (const std::string& line : worst_lines)
        std::printf("%s\n", line.c_str());
    unlink(in_raw.c_str());
    unlink(out_raw.c_str());
    rmdir(folder);
    return 0;
}
