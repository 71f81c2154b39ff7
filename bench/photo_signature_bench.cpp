// Times the photo and signature resizer on a 12-megapixel phone photo (4000 × 3000, stored sideways
// with EXIF orientation 6, textured like a photo), through its real window:
//   open:  load_image (the open dialog's path) until the upright picture and its crop box are drawn;
//   drag:  one pointer motion of a corner-handle drag under the exact ratio, box and info redrawn;
//   save:  "RESIZE & SAVE" with the passport preset and a 50 KB JPEG target, to the file written.
// Needs DISPLAY (tests/support/test-services start gives one).
// Usage: photo_signature_bench [repeats]
#include "bench_support.hpp"
#include "../tests/doc_resize_studio/photo_fixtures.hpp"

#include "doc_resize_studio/photo_signature_resize.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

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

// Stored sideways as a phone does: a sky-to-ground gradient with grain.
imaging::Image phone_photo(int width, int height)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const int grain = static_cast<int>(random() % 24);
            p[0] = static_cast<std::uint8_t>(60 + x * 120 / width + grain);
            p[1] = static_cast<std::uint8_t>(90 + y * 100 / height + grain);
            p[2] = static_cast<std::uint8_t>(200 - x * 90 / width + grain);
        }
    return image;
}

tk::Widget find_class(const tk::Widget& top, std::string_view widget_class, int skip = 0)
{
    std::vector<tk::Widget> stack { top };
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
    photo_fixtures::write_bytes(photo, photo_fixtures::jpeg_with_orientation(phone_photo(4000, 3000), 6));
    auto* dialogs = new BenchDialogs(out);
    tk::set_dialogs(std::unique_ptr<tk::Dialogs>(dialogs));
    tk::call({ "wm", "withdraw", "." });
    tk::Toplevel host(tk::root());

    std::vector<double> decode_ms, open_ms, drag_ms, save_ms;
    std::uintmax_t written = 0;
    for (int round = 0; round < repeats; ++round) {
        const Clock::time_point decoding = Clock::now();
        if (!imaging::decode_file(photo).ok())
            return 1;
        decode_ms.push_back(ms_since(decoding));
        auto* resizer = tk::open_window<doc_resize::PhotoSignatureResize>(host);
        tk::update();
        const Clock::time_point opened = Clock::now();
        resizer->load_image(photo);
        tk::update_idletasks();
        open_ms.push_back(ms_since(opened));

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
        tk::call({ find_text(resizer->window(), "▣\nRESIZE & SAVE").path(), "invoke" });
        save_ms.push_back(ms_since(saving));
        written = std::filesystem::file_size(out);
        resizer->close();
        tk::update();
    }
    std::printf("photo_signature_bench: 4000 x 3000 JPEG, EXIF orientation 6, %d rounds (median)\n", repeats);
    std::printf("  open -> shown        %7.1f ms   (goal <= 300; of which decoding upright %.1f)\n", bench::median(open_ms), bench::median(decode_ms));
    std::printf("  corner drag motion   %7.2f ms   (goal <= 10; worst %.2f)\n", bench::median(drag_ms), *std::max_element(drag_ms.begin(), drag_ms.end()));
    std::printf("  save, 50 KB target   %7.1f ms   (goal <= 400)  wrote %ju bytes, box \"%s\"\n", bench::median(save_ms), written, dialogs->last_title.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
