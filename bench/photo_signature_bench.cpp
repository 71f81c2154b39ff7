// Times the two resizers where the operator waits, each figure against its goal, on this machine's
// cores (the counter PC may have 2 to 4: run it under `taskset -c 0-1` or `0-3` as well).
// Each wait is reported as wall time and as the CPU time of the whole process (every thread, user
// and system), which a machine busy with other work inflates far less.
//   open:      the photo resizer's load of a 12-megapixel phone photo (stored 4000 × 3000 sideways,
//              EXIF orientation 6, textured like a photo) until the upright picture and its crop box
//              are drawn;
//   drag:      one pointer motion of a corner-handle drag under the exact ratio, box and info redrawn;
//   passport:  "RESIZE & SAVE" with the passport preset and a 50 KB JPEG target, from the press to the
//              file, against Pillow doing the same cut, Lanczos resize, quality steps and save
//              (photo_signature_reference.py, on the same upright pixels);
//   4000 PNG:  the resizers' target-size search and write of a 4000 × 4000 photo as PNG under 50 KB;
//   document:  the document resizer's export of a 12-megapixel page like a downloaded card (white
//              paper, lines of small dark glyphs, a coloured band, a photo, a block of black and white
//              squares) as JPEG and as PNG under 100 KB.
// Needs DISPLAY (tests/support/test-services start gives one).
// Usage: photo_signature_bench [repeats]
#include "bench_support.hpp"
#include "../tests/doc_resize_studio/photo_fixtures.hpp"

#include "doc_resize_studio/doc_export.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sched.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The CPU time this process has used so far, all its threads together, in milliseconds.
double cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

class BenchDialogs final : public tk::Dialogs {
public:
    explicit BenchDialogs(std::string save) : m_save(std::move(save)) {}
    bool message(tk::MessageKind, const std::string& title, const std::string&, const tk::Widget&) override
    {
        last_title = title;
        return true;
    }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions&, const tk::Widget&) override { return m_save; }
    std::string last_title;

private:
    std::string m_save;
};

// A page like a downloaded identity card, `width` × `height`: white paper, a coloured band, lines of
// glyph-sized dark strokes, a photo and a block of black and white squares.
imaging::Image card_like_page(int width, int height)
{
    imaging::Image page(width, height, imaging::Mode::RGB);
    std::fill(page.data(), page.data() + page.byte_size(), 255);
    std::mt19937 random(5);
    const int unit = width / 160; // about a glyph's stroke
    auto fill = [&](int left, int top, int right, int bottom, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                std::uint8_t* p = page.pixel(x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    };
    fill(0, height / 20, width, height / 20 + height / 25, 235, 120, 40);
    for (int line = 0; line < 40; ++line) {
        const int top = height / 7 + line * height / 50;
        for (int x = width / 12; x < width * 11 / 12;) {
            const int glyph = unit * (2 + static_cast<int>(random() % 3));
            if (random() % 7 == 0) { // a space between words
                x += glyph;
                continue;
            }
            fill(x, top, x + unit / 2 + 1, top + unit * 5, 20, 20, 30);
            fill(x, top + (random() % 2 ? 0 : unit * 2), x + glyph - unit, top + unit * 2 / 3 + 2 + (random() % 2 ? 0 : unit * 2), 20, 20, 30);
            x += glyph + unit / 2;
        }
    }
    const imaging::Image photo = photo_fixtures::textured_photo(width / 4, height / 5);
    for (int y = 0; y < photo.height(); ++y)
        std::copy(photo.pixel(0, y), photo.pixel(0, y) + photo.width() * 3, page.pixel(width / 12, height * 3 / 4 + y - height / 10));
    const int square = unit * 2;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            if (random() % 2)
                fill(width * 2 / 3 + x * square, height * 3 / 4 + y * square - height / 10, width * 2 / 3 + (x + 1) * square,
                    height * 3 / 4 + (y + 1) * square - height / 10, 0, 0, 0);
    return page;
}

tk::Widget find_class(const tk::Widget& top, std::string_view widget_class, int skip = 0)
{
    std::vector<tk::Widget> order;
    std::function<void(const tk::Widget&)> walk = [&](const tk::Widget& w) {
        for (const tk::Widget& child : w.children()) {
            order.push_back(child);
            walk(child);
        }
    };
    walk(top);
    for (const tk::Widget& w : order)
        if (w.widget_class() == widget_class && skip-- == 0)
            return w;
    return {};
}

tk::Widget find_text(const tk::Widget& top, std::string_view text)
{
    for (const tk::Widget& child : top.children()) {
        auto label = tk::try_call({ child.path(), "cget", "-text" });
        if (label.ok() && *label == text)
            return child;
        if (tk::Widget found = find_text(child, text); !found.empty())
            return found;
    }
    return {};
}

void write_raw(const std::string& path, const imaging::Image& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.byte_size()));
}

struct Search {
    double ms = 0;
    doc_resize::SavedFile saved;
};

Search time_save(int repeats, const std::function<util::Result<doc_resize::SavedFile>()>& save)
{
    Search figure;
    figure.ms = bench::median_ms(repeats, [&] {
        util::Result<doc_resize::SavedFile> saved = save();
        if (saved)
            figure.saved = *saved;
    });
    return figure;
}

void print_search(const char* what, const Search& figure, const char* goal)
{
    std::printf("  %-34s %8.1f ms   %4d × %-4d %6.1f KB  q%-3d (goal %s)\n", what, figure.ms, figure.saved.size.width,
        figure.saved.size.height, figure.saved.bytes / 1024.0, figure.saved.quality, goal);
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "photo_signature_bench: needs DISPLAY\n");
        return 1;
    }
    if (!tk::initialize("kestrolane-bench").ok())
        return 1;
    const auto dir = std::filesystem::temp_directory_path() / ("kl_photo_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string photo = (dir / "IMG_0001.jpg").string();
    const std::string out = (dir / "IMG_0001_resized.jpg").string();
    photo_fixtures::write_bytes(photo, photo_fixtures::jpeg_with_orientation(photo_fixtures::textured_photo(4000, 3000), 6));
    auto* dialogs = new BenchDialogs(out);
    tk::set_dialogs(std::unique_ptr<tk::Dialogs>(dialogs));
    tk::call({ "wm", "withdraw", "." });
    tk::Toplevel host(tk::root());

    std::vector<double> decode_ms, decode_cpu, open_ms, open_cpu, drag_ms, save_ms, save_cpu;
    std::uintmax_t written = 0;
    imaging::Box cut;
    imaging::Size upright;
    for (int round = 0; round < repeats; ++round) {
        const Clock::time_point decoding = Clock::now();
        const double decoding_cpu = cpu_ms();
        if (!imaging::decode_file(photo).ok())
            return 1;
        decode_ms.push_back(ms_since(decoding));
        decode_cpu.push_back(cpu_ms() - decoding_cpu);
        auto* resizer = tk::open_window<doc_resize::PhotoSignatureResize>(host);
        tk::update();
        const Clock::time_point opened = Clock::now();
        const double opened_cpu = cpu_ms();
        resizer->load_image(photo);
        tk::update_idletasks();
        open_ms.push_back(ms_since(opened));
        open_cpu.push_back(cpu_ms() - opened_cpu);

        tk::Widget presets = find_class(resizer->window(), "TCombobox");
        tk::call({ presets.path(), "set", "Passport Photo 35 × 45 mm" });
        tk::call({ "event", "generate", presets.path(), "<<ComboboxSelected>>" });
        tk::update();

        // The bottom-right handle, then 50 motions of a hand pulling it in.
        const imaging::Box box = *resizer->session().crop_box();
        const double zoom = resizer->zoom();
        const tk::ViewOrigin origin = resizer->origin();
        const int x = static_cast<int>(origin.x + box.right * zoom), y = static_cast<int>(origin.y + box.bottom * zoom);
        const tk::Canvas& canvas = resizer->canvas();
        tk::call({ "event", "generate", canvas.path(), "<ButtonPress-1>", "-x", x, "-y", y });
        for (int step = 1; step <= 50; ++step) {
            const Clock::time_point moved = Clock::now();
            tk::call({ "event", "generate", canvas.path(), "<B1-Motion>", "-x", x - step, "-y", y - step });
            tk::update_idletasks();
            drag_ms.push_back(ms_since(moved));
        }
        tk::call({ "event", "generate", canvas.path(), "<ButtonRelease-1>", "-x", x - 50, "-y", y - 50 });
        tk::update();

        tk::Widget target = find_class(resizer->window(), "TEntry", 3);
        tk::call({ "set", target.cget("-textvariable"), "50" });
        const Clock::time_point saving = Clock::now();
        const double saving_cpu = cpu_ms();
        tk::call({ find_text(resizer->window(), "▣\nRESIZE & SAVE").path(), "invoke" });
        save_ms.push_back(ms_since(saving));
        save_cpu.push_back(cpu_ms() - saving_cpu);
        written = std::filesystem::file_size(out);
        cut = *resizer->session().crop_box();
        upright = *resizer->session().image_size();
        if (round + 1 == repeats) {
            const std::string raw = (dir / "upright.rgb").string();
            write_raw(raw, *resizer->session().image());
        }
        resizer->close();
        tk::update();
    }

    // Pillow on the same upright pixels, the same box, size, target and steps.
    const std::string raw = (dir / "upright.rgb").string();
    bool pillow_ok = false;
    const std::string pillow = bench::run_reference({ "/usr/bin/python3", std::string(KL_BENCH_DIR) + "/photo_signature_reference.py", raw,
                                                        std::to_string(upright.width), std::to_string(upright.height), std::to_string(cut.left),
                                                        std::to_string(cut.top), std::to_string(cut.right), std::to_string(cut.bottom), "413", "531",
                                                        std::to_string(50 * 1024), (dir / "pillow.jpg").string(), std::to_string(repeats) },
        &pillow_ok);
    double pillow_ms = -1, pillow_cpu = -1;
    if (!pillow_ok || std::sscanf(pillow.c_str(), "%lf %lf", &pillow_ms, &pillow_cpu) != 2)
        pillow_ms = pillow_cpu = -1;

    const imaging::Image square = photo_fixtures::textured_photo(4000, 4000, 3);
    const Search png_square = time_save(repeats, [&] {
        return doc_resize::save_with_target(square, (dir / "square.png").string(), doc_resize::TargetFormat::Png, 300, 50 * 1024, 92,
            doc_resize::PHOTO_SIGNATURE_SEARCH);
    });
    const imaging::Image page = card_like_page(2900, 4100);
    const Search page_jpeg = time_save(repeats, [&] { return doc_resize::save_jpeg(page, (dir / "page.jpg").string(), 300, 100 * 1024, 92); });
    const Search page_png = time_save(repeats, [&] { return doc_resize::save_png(page, (dir / "page.png").string(), 300, 100 * 1024); });

    double load[1] = { -1 };
    getloadavg(load, 1);
    std::printf("photo_signature_bench: %d cores, %d rounds (medians), load average %.1f\n", cores(), repeats, load[0]);
    std::printf("photo resizer, 4000 × 3000 JPEG stored sideways (EXIF orientation 6):\n");
    std::printf("  open -> shown                      %8.1f ms   CPU %.1f ms   (goal <= 150; of which decoding upright %.1f, CPU %.1f)\n",
        bench::median(open_ms), bench::median(open_cpu), bench::median(decode_ms), bench::median(decode_cpu));
    std::printf("  corner drag motion                 %8.2f ms   (goal <= 10; worst %.2f)\n", bench::median(drag_ms),
        *std::max_element(drag_ms.begin(), drag_ms.end()));
    const double save_wall = bench::median(save_ms), save_work = bench::median(save_cpu);
    std::printf("  passport, 50 KB JPEG: press -> file %7.1f ms   CPU %.1f ms   Pillow %.1f ms, CPU %.1f ms: %.2fx, CPU %.2fx"
                " (goal <= 70 ms, >= 2x Pillow)  %ju bytes, box \"%s\"\n",
        save_wall, save_work, pillow_ms, pillow_cpu, pillow_ms > 0 ? pillow_ms / save_wall : 0.0, pillow_cpu > 0 ? pillow_cpu / save_work : 0.0,
        written, dialogs->last_title.c_str());
    std::printf("target-size search and write:\n");
    print_search("4000 × 4000 photo, PNG 50 KB", png_square, "< 1000 ms");
    print_search("12 MP card page, JPEG 100 KB", page_jpeg, "<= 500 ms");
    print_search("12 MP card page, PNG 100 KB", page_png, "<= 1000 ms");
    std::filesystem::remove_all(dir);
    return 0;
}
