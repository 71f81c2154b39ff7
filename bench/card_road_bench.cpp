// Times the road of one Aadhaar card through the real workspace window, as the operator waits for it, on a
// card page made by Ghostscript (embedded fonts, a JPEG photo), AES-256 encrypted:
//   dialog:   from the file chosen to the "🔒 Security Check" dialog drawn on the screen (the open, the look
//             without a password);
//   previews: from Return in the dialog to both previews drawn on the screen (the password, the page at
//             scale 4, the cut, the previews);
//   queue:    from the first of five "➕ Add to Print Queue" to the 5-card sheet saved as a PDF by the
//             multi-card sheet's "🖨️ PRINT NOW" (a printer named "... PDF" is configured).
// "Drawn on the screen": the window system has answered a request made after the drawing (a round trip
// to the X server). The first card of the process is counted and shown on its own, as the operator's
// first card after start-up; the medians are of all rounds, the first included. Beside each wall-clock
// figure, the process's CPU time over the same stretch (every thread, user and system): on a shared
// machine the wall clock also counts the waits for a core.
// Goals (from the speed review): dialog <= 15 ms, previews <= 180 ms.
// Needs DISPLAY (tests/support/test-services start gives one).
// Usage: card_road_bench [repeats]
#include "bench_support.hpp"
#include "../tests/workspaces/card_pdf_fixtures.hpp"

#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/config_reader.hpp"
#include "print_studio/queue_owner.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "workspaces/security_check_dialog.hpp"
#include "workspaces/uid_module.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>

using namespace kestrolane;

namespace {

constexpr const char* PASSWORD = "RAVI1990";

// The operator's answers: the card file to every open dialog, one path to every save dialog, OK to
// every message.
class BenchDialogs final : public tk::Dialogs {
public:
    BenchDialogs(std::string open, std::string save) : m_open(std::move(open)), m_save(std::move(save)) {}
    bool message(tk::MessageKind, const std::string&, const std::string&, const tk::Widget&) override { return true; }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return m_open; }
    std::optional<std::string> save_file(const tk::FileDialogOptions&, const tk::Widget&) override { return m_save; }

private:
    std::string m_open, m_save;
};

class BenchOwner final : public QueueOwner {
public:
    const tk::Toplevel& root() const override { return m_root; }
    PrintQueue& shared_print_queue() override { return m_queue; }
    void update_queue_ui() override {}

private:
    tk::Toplevel m_root = tk::Toplevel::root_window();
    PrintQueue m_queue;
};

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

tk::Widget find_class(const tk::Widget& top, std::string_view widget_class)
{
    for (const tk::Widget& child : top.children()) {
        if (child.widget_class() == widget_class)
            return child;
        if (tk::Widget found = find_class(child, widget_class); !found.empty())
            return found;
    }
    return {};
}

void invoke(const tk::Widget& top, std::string_view text)
{
    tk::Widget button = find_text(top, text);
    if (button.empty()) {
        std::fprintf(stderr, "no button \"%.*s\"\n", static_cast<int>(text.size()), text.data());
        std::exit(1);
    }
    button.call({ "invoke" });
}

// Waits until the window system has drawn what was asked so far: the pending redraws run, then a request
// that the X server must answer, which it does only after the ones before it.
void drawn_on_screen()
{
    tk::update();
    (void)tk::call_text({ "winfo", "pointerxy", "." });
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "card_road_bench needs DISPLAY (tests/support/test-services start gives one)\n");
        return 1;
    }
    pdf_fixtures::TempDir folder;
    std::filesystem::path plain = folder / "plain.pdf", card = folder / "EAadhaar_bench.pdf", saved = folder / "sheet.pdf";
    if (!pdf_fixtures::make_card_like_pdf(folder.path(), plain)) {
        std::fprintf(stderr, "Ghostscript could not make the card page\n");
        return 1;
    }
    pdf_fixtures::encrypt(plain, card, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner");
    std::filesystem::path appdata = folder / "appdata";
    std::filesystem::create_directories(appdata / CONFIG_FOLDER_NAME);
    std::ofstream(appdata / CONFIG_FOLDER_NAME / CONFIG_FILE_NAME) << ConfigRecord { { "default_printer", "Bench Print to PDF" } }.dump();
    setenv("APPDATA", appdata.c_str(), 1);

    if (!tk::initialize("card-road-bench") || !uid_module().ensure_loaded()) {
        std::fprintf(stderr, "cannot start Tk or load the Aadhaar workspace\n");
        return 1;
    }
    tk::set_dialogs(std::make_unique<BenchDialogs>(card.string(), saved.string()));
    BenchOwner owner;
    tk::Frame frame(tk::root());
    frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    auto* workspace = tk::open_window<UIDWorkspace>(frame, tk::Toplevel::root_window(), owner.shared_print_queue(), [] {});
    tk::update();

    std::vector<double> dialog_times, preview_times, queue_times, dialog_cpu, preview_cpu, queue_cpu;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        double cpu = bench::process_cpu_ms();
        invoke(workspace->window(), "📥 Upload PDF");
        tk::Widget dialog = find_text(tk::root(), "Protected Document").toplevel();
        if (dialog.empty()) {
            std::fprintf(stderr, "no password dialog\n");
            return 1;
        }
        drawn_on_screen();
        dialog_times.push_back(since(start));
        dialog_cpu.push_back(bench::process_cpu_ms() - cpu);
        tk::Widget entry = find_class(dialog, "TEntry");
        entry.call({ "insert", "0", PASSWORD });
        start = std::chrono::steady_clock::now();
        cpu = bench::process_cpu_ms();
        invoke(dialog, "Unlock"); // what Return in the dialog does
        drawn_on_screen();
        preview_times.push_back(since(start));
        preview_cpu.push_back(bench::process_cpu_ms() - cpu);
        if (!workspace->img_front_raw() || dialog.exists()) {
            std::fprintf(stderr, "the card did not open\n");
            return 1;
        }

        owner.shared_print_queue().clear();
        std::filesystem::remove(saved);
        start = std::chrono::steady_clock::now();
        cpu = bench::process_cpu_ms();
        for (int added = 0; added < 5; ++added)
            invoke(workspace->window(), "➕ Add to Print Queue");
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(owner.root(), owner, print_studio_host());
        tk::update_idletasks();
        invoke(sheet->window(), PRINT_NOW_TEXT);
        double queue_ms = since(start);
        queue_cpu.push_back(bench::process_cpu_ms() - cpu);
        if (!std::filesystem::exists(saved) || owner.shared_print_queue().size() != 5) {
            std::fprintf(stderr, "the 5-card sheet was not saved\n");
            return 1;
        }
        queue_times.push_back(queue_ms);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("A4 card page by Ghostscript (embedded fonts, JPEG photo), AES-256, at scale 4; %u cores; %d rounds\n\n",
        std::thread::hardware_concurrency(), repeats);
    std::printf("%-52s %9s %9s %9s %9s   %s\n", "case", "first ms", "median ms", "first CPU", "med. CPU", "goal");
    auto row = [](const char* name, const std::vector<double>& wall, const std::vector<double>& cpu, const char* goal) {
        std::printf("%-52s %9.1f %9.1f %9.1f %9.1f   %s\n", name, wall[0], bench::median(wall), cpu[0], bench::median(cpu), goal);
    };
    row("chosen file -> password dialog shown", dialog_times, dialog_cpu, "<= 15 ms");
    row("Return -> both previews shown", preview_times, preview_cpu, "<= 180 ms");
    row("5 x Add to Print Queue -> multi sheet -> PDF saved", queue_times, queue_cpu, "< 1500 ms");
    std::printf("\npeak RSS %.0f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
