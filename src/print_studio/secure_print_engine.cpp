#include "print_studio/secure_print_engine.hpp"

#include "imaging/geometry.hpp"
#include "platform/files.hpp"
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "platform/shell.hpp"
#include "print_studio/config_reader.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <optional>

namespace kestrolane {
namespace {

constexpr int PAGE_JPEG_QUALITY = 95;

imaging::PdfOptions pdf_options(const PrintHost& host) { return { .dpi = PAGE_DPI, .jpeg_quality = PAGE_JPEG_QUALITY, .info = host.pdf_info }; }

// A message box whose failure changes nothing: the outcome it reports has already happened.
void tell(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Toplevel& win)
{
    tk::guarded([&] { tk::dialogs().message(kind, title, text, win.exists() ? tk::Widget(win) : tk::Widget()); });
}

void close_sheet(const tk::Toplevel& win)
{
    tk::guarded([&] {
        if (win.exists())
            win.destroy();
    });
}

void give_back(const tk::Button& print_btn)
{
    tk::guarded([&] {
        if (print_btn.exists())
            print_btn.configure({ { "-text", PRINT_NOW_TEXT }, { "-state", "normal" } });
    });
}

util::Status write_print_file(const platform::UniqueFd& fd, std::span<const std::uint8_t> bytes)
{
    util::Status written = platform::write_all(fd, bytes);
    if (!written)
        return util::Status::failure("Cannot write the print file: " + written.message());
    return {};
}

// Makes a printer this user's default for as long as it lives, then puts back the user's own
// choice as it was (no choice included). Failures either way are ignored: the job names its
// printer itself, so the default only matters to programs that follow it.
class DefaultPrinterSwitch {
public:
    DefaultPrinterSwitch() = default;
    DefaultPrinterSwitch(const DefaultPrinterSwitch&) = delete;
    DefaultPrinterSwitch& operator=(const DefaultPrinterSwitch&) = delete;
    ~DefaultPrinterSwitch()
    {
        if (m_original)
            (void)platform::restore_user_default_printer(*m_original);
    }

    // When the user's choice cannot be read, nothing is switched, so nothing needs restoring.
    void switch_to(const std::string& printer_name)
    {
        auto current = platform::user_default_printer();
        if (!current)
            return;
        m_original = std::move(*current);
        (void)platform::set_default_printer(printer_name);
    }

private:
    std::optional<std::optional<std::string>> m_original;
};

// One document of one page on the named printer.
util::Status print_on_printer(const std::string& printer_name, PrintPage& sheet_page)
{
    util::Result<imaging::Image> whole = sheet_page.take_whole();
    if (!whole)
        return whole.error();
    const imaging::Image& page = *whole;
    auto job = platform::PrintJob::open(printer_name);
    if (!job)
        return job.error();
    platform::PixelRect box = page_box_on(job->printable_area(), page.width(), page.height());
    if (util::Status started = job->start(SPOOLER_DOCUMENT_NAME); !started)
        return started;
    if (util::Status drawn = job->draw_page(page, platform::Placement::at(box)); !drawn)
        return drawn;
    return job->end();
}

// A private temporary PDF printed on the user's default printer by the shell.
util::Status print_through_shell(const PrintPage& page, const PrintHost& host)
{
    auto file = create_temp_print_file(PRINT_ENGINE_FILE_PREFIX);
    if (!file)
        return file.error();
    // Written as it is encoded: the page's JPEG is held once, the PDF never.
    util::Status status = page.write_pdf(pdf_options(host), [&](std::span<const std::uint8_t> piece) { return write_print_file(file->fd, piece); });
    file->fd.reset();
    if (status) {
        auto handed = platform::shell_print_file(file->path);
        if (!handed)
            status = handed.error();
    }
    if (!status) {
        // The print system never took this file: nothing needs it any more.
        secure_shred_file(file->path);
        return status;
    }
    // The print system holds its own copy once the hand-over returned, so when the delayed shred
    // cannot be started the file goes at once rather than the job being reported as failed.
    if (!schedule_shredding(file->path, host.shred_delay))
        secure_shred_file(file->path);
    return {};
}

void process_print(const tk::Toplevel& win, const tk::Button& print_btn, PrintPage final_img, const PrintHost& host,
    const std::string& printer_name, const std::optional<std::string>& filepath)
{
    print_btn.configure({ { "-state", "disabled" }, { "-text", SPOOLING_TEXT } });
    tk::update();
    // That update may have run the sheet's close box: a sheet closed now takes its job with it.
    if (!win.exists())
        return;

    if (filepath) {
        util::Status saved = final_img.save_pdf(*filepath, pdf_options(host));
        final_img = PrintPage(imaging::Image());
        if (saved) {
            tell(tk::MessageKind::Info, "Success", "PDF Saved.", win);
            close_sheet(win);
        } else {
            // The sheet stays open so that the operator can save again elsewhere.
            tell(tk::MessageKind::Error, "Error", saved.message(), win);
            give_back(print_btn);
        }
        return;
    }

    // The configured printer is the default while the job runs and until the operator has
    // dismissed the message; then the user's own choice comes back, and so does the absence of
    // one, on every way out of this function.
    const bool printer_support = host.printer_support ? *host.printer_support : platform::printer_support();
    DefaultPrinterSwitch default_switch;
    if (printer_support)
        default_switch.switch_to(printer_name);

    util::Status sent;
    try {
        sent = printer_support ? print_on_printer(printer_name, final_img) : print_through_shell(final_img, host);
    } catch (const std::bad_alloc&) {
        sent = util::Status::failure("Not enough memory to print the page.");
    }
    final_img = PrintPage(imaging::Image());

    // Once the job is sent, nothing after it counts as a failure: reporting one would invite the
    // operator to print the cards a second time.
    if (sent) {
        tell(tk::MessageKind::Info, "Print Sent",
            (printer_support ? "Print job sent securely to " : "Print job sent to ") + printer_name + ".", win);
        close_sheet(win);
    } else {
        tell(tk::MessageKind::Error, "Printer Blocked/Offline", "Hardware Print failed:\n" + sent.message(), win);
        give_back(print_btn);
    }
}

} // namespace

PrintPage::PrintPage(imaging::Image composed) : m_image(std::move(composed)) {}

PrintPage::PrintPage(imaging::BandSource bands, imaging::Image blank) : m_image(std::move(blank)), m_bands(std::move(bands)) {}

int PrintPage::width() const { return m_bands ? m_bands->width : m_image.width(); }

int PrintPage::height() const { return m_bands ? m_bands->height : m_image.height(); }

util::Status PrintPage::write_pdf(const imaging::PdfOptions& options, const imaging::ByteSink& sink) const
{
    return m_bands ? imaging::write_pdf(*m_bands, options, sink) : imaging::write_pdf(m_image, options, sink);
}

util::Status PrintPage::save_pdf(const std::string& path, const imaging::PdfOptions& options) const
{
    return m_bands ? imaging::save_pdf(*m_bands, path, options) : imaging::save_pdf(m_image, path, options);
}

util::Result<imaging::Image> PrintPage::take_whole()
{
    if (!m_bands)
        return std::move(m_image);
    imaging::BandSource bands = std::move(*m_bands);
    m_bands.reset();
    imaging::Image page = std::move(m_image);
    try {
        if (page.width() != bands.width || page.height() != bands.height || page.mode() != bands.mode)
            page = imaging::new_image(bands.width, bands.height, bands.mode, imaging::kWhite);
        if (util::Status drawn = bands.draw(page, 0); !drawn)
            return drawn.error();
    } catch (const std::bad_alloc&) {
        return util::Result<imaging::Image>::failure("Not enough memory for the page.");
    }
    return page;
}

bool is_pdf_printer(std::string_view printer_name)
{
    std::string upper(printer_name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("PDF") != std::string::npos;
}

platform::PixelRect page_box_on(const platform::PrintableArea& area, int page_w, int page_h)
{
    auto device = [](int pixels, int dpi) {
        return static_cast<int>(std::lround(pixels * static_cast<double>(dpi > 0 ? dpi : PAGE_DPI) / PAGE_DPI));
    };
    int width = device(page_w, area.dpi_x), height = device(page_h, area.dpi_y);
    if (width <= 0 || height <= 0 || area.width <= 0 || area.height <= 0)
        return { 0, 0, 0, 0 };
    if (width > area.width || height > area.height) {
        double factor = std::min(static_cast<double>(area.width) / width, static_cast<double>(area.height) / height);
        width = std::clamp(static_cast<int>(width * factor), 1, area.width);
        height = std::clamp(static_cast<int>(height * factor), 1, area.height);
    }
    return { 0, 0, width, height };
}

void SecurePrintEngine::execute_print(const tk::Toplevel& win, const tk::Button& print_btn, PrintPage final_img, const PrintHost& host)
{
    std::string printer_name = get_default_printer();
    if (printer_name.empty()) {
        tk::dialogs().show_error("Setup Required", "Please select your hardware printer first in settings.", win);
        return;
    }
    std::optional<std::string> filepath;
    if (is_pdf_printer(printer_name)) {
        // The save dialog belongs to the application's main window, not to the sheet.
        tk::FileDialogOptions options;
        options.title = "Save as PDF";
        options.file_types = { { "PDF files", { "*.pdf" } } };
        options.default_extension = ".pdf";
        std::optional<std::string> chosen = tk::dialogs().save_file(options, tk::root());
        if (!chosen || chosen->empty())
            return;
        filepath = std::move(chosen);
    }
    process_print(win, print_btn, std::move(final_img), host, printer_name, filepath);
}

} // namespace kestrolane
