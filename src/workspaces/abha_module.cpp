#include "workspaces/abha_module.hpp"

#include "tk/lifetime.hpp"
#include "util/exception_text.hpp"

#include "imaging/codec.hpp"
#include "imaging/pixel_maps.hpp"
#include "pdf/document.hpp"
#include "tk/busy_cursor.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"
#include "workspaces/abha_split.hpp"
#include "workspaces/card_extraction.hpp"
#include "workspaces/card_workspace.hpp"
#include "workspaces/workspace_look.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <stdexcept>

namespace kestrolane {
namespace {

CardServices g_services;

constexpr double RENDER_SCALE = 6.0;
constexpr const char* BAR_BG = workspace_look::PANEL;
constexpr const char* CONTENT_BG = workspace_look::WINDOW;
constexpr const char* COLUMN_BG = workspace_look::PANEL;
constexpr const char* CANVAS_BG = workspace_look::PANEL;
constexpr imaging::Color CANVAS_COLOUR { 0x1e, 0x29, 0x3b }; // CANVAS_BG, for the previews' border
constexpr const char* CANVAS_RING = workspace_look::CANVAS_RING;
constexpr const char* CAPTION_FG = workspace_look::CAPTION;
constexpr std::size_t FILE_LABEL_CHARS = 28;
constexpr int PREVIEW_INSET = 10; // the preview's side is scaled into the canvas less 5 px each way
constexpr int SMALLEST_PHOTO = 40;
constexpr const char* BLANK_PICTURE_TEXT = "The picture is blank. The file may be damaged or not fully downloaded.";
// The photo box, as fractions of the front (left, top, right, bottom).
constexpr double PHOTO_LEFT = 0.05, PHOTO_TOP = 0.31, PHOTO_RIGHT = 0.205, PHOTO_BOTTOM = 0.62;

template <class T>
T take(util::Result<T> result)
{
    if (!result)
        throw std::runtime_error(result.message());
    return std::move(*result);
}

} // namespace

AbhaWorkspace::AbhaWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : AbhaWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), abha_module_services())
{
}

AbhaWorkspace::AbhaWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : m_root(root_window)
    , m_shared_queue(shared_queue)
    , m_ui_update_callback(std::move(ui_update_callback))
    , m_services(std::move(services))
{
    // One frame of our own fills the workspace frame, so that emptying the workspace frame ends
    // this object with its widgets.
    m_frame = tk::Frame(parent_frame, { { "-bg", parent_frame.cget("-bg") } });
    m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    setup_responsive_layout();
}

void AbhaWorkspace::setup_responsive_layout()
{
    auto run = [this](void (AbhaWorkspace::*action)()) { return [this, action] { (this->*action)(); }; };

    tk::Frame action_bar(m_frame, { { "-bg", BAR_BG }, { "-height", 30 } });
    action_bar.pack({ { "-side", "top" }, { "-fill", "x" }, { "-padx", 5 }, { "-pady", tk::Word({ 2, 0 }) } });
    tk::Label(action_bar, { { "-text", "🏥 ABHA Card" }, { "-font", tk::font(workspace_look::ABHA_TITLE_FONT) }, { "-bg", BAR_BG }, { "-fg", workspace_look::ABHA_TITLE } })
        .pack({ { "-side", "left" }, { "-padx", 10 } });
    tk::flat_button(action_bar, "✨ PRO Photo Enhance", workspace_look::ENHANCE, workspace_look::BAR_BUTTON, run(&AbhaWorkspace::open_face_enhancer))
        .pack({ { "-side", "right" }, { "-padx", 10 }, { "-pady", 3 } });

    tk::Frame content(m_frame, { { "-bg", CONTENT_BG } });
    content.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 5 }, { "-pady", 2 } });
    content.grid_columnconfigure(1, { { "-weight", 1 } });
    content.grid_rowconfigure(0, { { "-weight", 1 } });

    tk::Frame left_ctrl(content, { { "-bg", COLUMN_BG }, { "-width", 220 } });
    left_ctrl.grid({ { "-row", 0 }, { "-column", 0 }, { "-sticky", "ns" }, { "-padx", tk::Word({ 0, 5 }) } });
    // The buttons are packed into the column: only without pack propagation does it keep its 220 px
    // whatever they request.
    left_ctrl.grid_propagate(false);
    left_ctrl.pack_propagate(false);

    auto button = [&](const char* text, const char* bg, const tk::Font& font, void (AbhaWorkspace::*action)()) {
        tk::FlatButtonLook look = workspace_look::ACTION_BUTTON;
        look.font = font;
        return tk::flat_button(left_ctrl, text, bg, look, run(action));
    };
    button("📥 Upload ABHA File", workspace_look::UPLOAD, workspace_look::STRONG_FONT, &AbhaWorkspace::smart_upload_and_process)
        .pack({ { "-fill", "x" }, { "-padx", 10 }, { "-pady", tk::Word({ 10, 2 }) } });
    m_file_label = tk::Label(left_ctrl, { { "-text", "No file loaded" }, { "-bg", COLUMN_BG }, { "-fg", workspace_look::MUTED },
                                            { "-font", tk::font(workspace_look::SMALL_FONT) }, { "-wraplength", 195 } });
    m_file_label.pack({ { "-fill", "x" }, { "-pady", tk::Word({ 0, 5 }) } });
    struct Action {
        const char* text;
        const char* bg;
        void (AbhaWorkspace::*run)();
    };
    const Action actions[] = {
        { "✨ HD Photo / Face Fix", workspace_look::PHOTO_FIX, &AbhaWorkspace::open_face_enhancer },
        { "➕ Add to Print Queue", workspace_look::QUEUE, &AbhaWorkspace::add_to_queue },
        { "🖨️ Quick Print (A4)", workspace_look::QUICK_PRINT, &AbhaWorkspace::quick_print },
        { "🖼️ 4x6 Photo Print", workspace_look::PHOTO_PRINT, &AbhaWorkspace::photo_print },
    };
    for (const Action& action : actions)
        button(action.text, action.bg, workspace_look::BUTTON_FONT, action.run).pack({ { "-fill", "x" }, { "-padx", 10 }, { "-pady", 4 } });

    tk::Frame preview_container(content, { { "-bg", CONTENT_BG } });
    preview_container.grid({ { "-row", 0 }, { "-column", 1 }, { "-sticky", "nsew" } });
    auto caption = [&](const char* text, int pady_top) {
        tk::Label(preview_container, { { "-text", text }, { "-font", tk::font(workspace_look::STRONG_FONT) }, { "-bg", CONTENT_BG }, { "-fg", CAPTION_FG } })
            .pack({ { "-pady", tk::Word({ pady_top, 0 }) } });
    };
    auto canvas = [&] {
        tk::Canvas made(preview_container, { { "-bg", CANVAS_BG }, { "-width", m_canvas_w }, { "-height", m_canvas_h },
                                               { "-highlightthickness", 2 }, { "-highlightbackground", CANVAS_RING } });
        made.pack({ { "-pady", 2 } });
        return made;
    };
    caption("Front Preview (ABHA Card)", 2);
    m_front_canvas = canvas();
    caption("Back Preview (ABHA Instructions)", 5);
    m_back_canvas = canvas();
}

void AbhaWorkspace::smart_upload_and_process()
{
    tk::FileDialogOptions options;
    options.file_types = {
        { "Supported Files", { "*.pdf", "*.png", "*.jpg", "*.jpeg" } },
        { "PDF files", { "*.pdf" } },
        { "Image files", { "*.png", "*.jpg", "*.jpeg" } },
        { "All files", { "*" } },
    };
    std::optional<std::string> chosen = tk::dialogs().open_file(options, {});
    if (!chosen || chosen->empty())
        return;
    const std::filesystem::path filepath = util::path_from_utf8(*chosen);
    // A file that gives no card leaves the card shown before, and with it the name of its own file:
    // the label never names one citizen's file over another citizen's card.
    const std::optional<std::filesystem::path> shown_file = m_uploaded_file;
    const std::string shown_text = m_file_label.cget("-text");
    const std::string shown_fg = m_file_label.cget("-fg");
    const unsigned shown_card = m_card_number;
    m_uploaded_file = filepath;
    // A name that is not UTF-8 still shows, its bad bytes as U+FFFD.
    m_file_label.configure({ { "-text", utf8::sanitize(utf8::first(util::utf8_of(filepath.filename()), FILE_LABEL_CHARS)) }, { "-fg", CAPTION_FG } });
    util::Status loaded;
    try {
        loaded = util::lower_extension(util::utf8_of(filepath.filename()), util::LeadingDots::MayStartExtension) == ".pdf" ? load_pdf(filepath) : load_image(filepath);
    } catch (const std::bad_alloc&) {
        // A picture within the pixel bound can still need more memory than the machine has left.
        loaded = util::Status::failure("Not enough memory to open this file.");
    }
    if (!m_frame.exists())
        return; // closed during the wait: nothing left to show the outcome in
    if (m_card_number == shown_card) {
        m_uploaded_file = shown_file;
        m_file_label.configure({ { "-text", shown_text }, { "-fg", shown_fg } });
    }
    if (!loaded)
        tk::dialogs().show_error("Error", "Failed to load ABHA file:\n" + loaded.message());
}

util::Status AbhaWorkspace::load_pdf(const std::filesystem::path& filepath)
{
    // Opened and drawn on a worker while the window waits busy, so that a hostile file never freezes it;
    // the worker touches only the document and the images.
    struct Drawn {
        util::Status status;
        std::optional<imaging::Image> front;
        std::optional<imaging::Image> back;
        std::optional<imaging::Image> single; // a one-page card, divided on this thread
    } drawn;
    tk::run_while_busy(m_frame, [&drawn, &filepath] {
        try {
            // No password is ever asked here: a protected file fails to open like a damaged one.
            auto doc = pdf::Document::open(filepath);
            if (!doc && pdf::open_failure(doc.error()) == pdf::OpenFailure::NoPages) {
                drawn.status = util::Status::failure("PDF does not contain any page.");
                return;
            }
            if (!doc) {
                drawn.status = doc.error();
                return;
            }
            // A page that renders white (a damaged or cut-off file) holds no card.
            auto render = [&doc](int index) -> util::Result<imaging::Image> {
                auto page = doc->render(index, RENDER_SCALE);
                if (page && !imaging::holds_ink(*page))
                    return util::Error { no_card_text(index + 1) };
                return page;
            };
            if (doc->page_count() >= 2) {
                auto front = render(0);
                auto back = front ? render(1) : util::Result<imaging::Image>(front.error());
                if (!back) {
                    drawn.status = back.error();
                } else {
                    drawn.front = std::move(*front);
                    drawn.back = std::move(*back);
                }
            } else if (doc->page_count() == 1) {
                auto page = render(0);
                if (!page)
                    drawn.status = page.error();
                else
                    drawn.single = std::move(*page);
            } else {
                drawn.status = util::Status::failure("PDF does not contain any page.");
            }
        } catch (const std::bad_alloc&) {
            drawn.status = util::Status::failure("Not enough memory to open this file.");
        }
    });
    if (!m_frame.exists() || !drawn.status)
        return drawn.status;
    if (drawn.front) {
        process_images(std::move(*drawn.front), std::move(*drawn.back));
        return {};
    }
    return store_divided(std::move(*drawn.single));
}

util::Status AbhaWorkspace::load_image(const std::filesystem::path& filepath)
{
    // Upright by the EXIF tag and RGB with any alpha dropped; the decoder bounds the pixel count
    // from the header before it decodes a pixel. The alpha is looked at first: a wholly transparent
    // picture is blank as it shows, whatever colour its hidden pixels hold.
    auto img = imaging::decode_file(util::utf8_of(filepath), { .apply_orientation = true, .alpha = imaging::Alpha::Keep });
    if (!img)
        return img.error();
    if (!imaging::holds_ink(*img))
        return util::Status::failure(BLANK_PICTURE_TEXT);
    if (img->mode() != imaging::Mode::RGB)
        *img = imaging::convert(*img, imaging::Mode::RGB);
    return store_divided(std::move(*img));
}

util::Status AbhaWorkspace::store_divided(imaging::Image combined)
{
    // The picture goes as soon as its sides are cut: it is the largest image of the load.
    auto sides = split_combined_image(std::move(combined));
    if (!sides)
        return sides.error();
    if (!sides->back)
        tk::dialogs().show_warning("ABHA File", ABHA_UNDIVIDED_TEXT);
    else
        process_images(std::move(sides->front), std::move(*sides->back));
    return {};
}

void AbhaWorkspace::process_images(imaging::Image front, imaging::Image back)
{
    // Both sides are made before either is stored, so a failure keeps the earlier card whole; each
    // untrimmed side goes once its trimmed one is made.
    std::optional<CardPair> original;
    try {
        imaging::Image trimmed_front = take(trim_white(front));
        front = imaging::Image();
        imaging::Image trimmed_back = take(trim_white(back));
        back = imaging::Image();
        original = CardPair { std::move(trimmed_front), std::move(trimmed_back) };
    } catch (...) {
        tk::dialogs().show_error("Error", "ABHA Processing failed:\n" + util::current_exception_text());
        return;
    }
    if (!imaging::holds_ink(original->front) || !imaging::holds_ink(original->back)) {
        tk::dialogs().show_error("Error", std::string("ABHA Processing failed:\n") + ABHA_BLANK_SIDE_TEXT);
        return;
    }
    // A thumbnail holds ink but no card that could be printed.
    auto sized = require_card_size(std::move(*original));
    if (!sized) {
        tk::dialogs().show_error("Error", "ABHA Processing failed:\n" + sized.message());
        return;
    }
    original = std::move(*sized);
    m_working = original->copy();
    m_original = std::move(original);
    ++m_card_number;
    m_face_crop_box.reset();
    m_extracted_face.reset();
    refresh_preview();
    m_root.focus_set();
}

util::Result<imaging::Image> AbhaWorkspace::make_preview(const imaging::Image& img) const
{
    imaging::Image preview = imaging::new_image(m_canvas_w, m_canvas_h, imaging::Mode::RGB, CANVAS_COLOUR);
    // The sides are RGB already; only another mode needs a converted copy of the full-size side.
    std::optional<imaging::Image> converted;
    if (img.mode() != imaging::Mode::RGB)
        converted = imaging::convert(img, imaging::Mode::RGB);
    auto scaled = imaging::contain(converted ? *converted : img, m_canvas_w - PREVIEW_INSET, m_canvas_h - PREVIEW_INSET);
    if (!scaled)
        return scaled.error();
    imaging::paste(preview, *scaled, (m_canvas_w - scaled->width()) / 2, (m_canvas_h - scaled->height()) / 2);
    return preview;
}

void AbhaWorkspace::refresh_preview()
{
    if (!m_working)
        return;
    try {
        imaging::Image front = take(make_preview(m_working->front));
        imaging::Image back = take(make_preview(m_working->back));
        m_tk_f.put(front);
        m_tk_b.put(back);
        m_front_canvas.erase("all");
        m_back_canvas.erase("all");
        m_front_canvas.create_image(m_canvas_w / 2, m_canvas_h / 2, { { "-image", m_tk_f.name() } });
        m_back_canvas.create_image(m_canvas_w / 2, m_canvas_h / 2, { { "-image", m_tk_b.name() } });
    } catch (...) {
        tk::dialogs().show_error("Preview Error", "Unable to refresh preview:\n" + util::current_exception_text());
    }
}

std::optional<imaging::Box> AbhaWorkspace::get_passport_photo_box() const
{
    if (!m_working)
        return std::nullopt;
    const int w = m_working->front.width();
    const int h = m_working->front.height();
    auto at = [](int size, double fraction) { return static_cast<int>(static_cast<double>(size) * fraction); };
    return imaging::Box { std::max(0, at(w, PHOTO_LEFT)), std::max(0, at(h, PHOTO_TOP)), std::min(w, at(w, PHOTO_RIGHT)),
        std::min(h, at(h, PHOTO_BOTTOM)) };
}

std::optional<imaging::Image> AbhaWorkspace::get_passport_photo() const
{
    auto box = get_passport_photo_box();
    if (!box)
        return std::nullopt;
    auto photo = imaging::crop(m_working->front, *box);
    if (!photo)
        return std::nullopt;
    return imaging::convert(*photo, imaging::Mode::RGB);
}

void AbhaWorkspace::open_face_enhancer()
{
    if (!m_working) {
        tk::dialogs().show_warning("Wait", ABHA_NOTHING_LOADED_TEXT);
        return;
    }
    try {
        m_face_crop_box = get_passport_photo_box();
        m_extracted_face = imaging::convert(take(imaging::crop(m_working->front, *m_face_crop_box)), imaging::Mode::RGB);
        if (m_extracted_face->width() < SMALLEST_PHOTO || m_extracted_face->height() < SMALLEST_PHOTO) {
            tk::dialogs().show_warning("Photo", "Passport photo area is too small.");
            return;
        }
        if (!imaging::holds_ink(*m_extracted_face)) {
            m_face_crop_box.reset();
            m_extracted_face.reset();
            tk::dialogs().show_error("Enhancer Error", std::string("Unable to open Photo Enhancer:\n") + ABHA_NO_PHOTO_TEXT);
            return;
        }
        if (!m_services.face_enhancer) {
            tk::dialogs().show_error("Error", "photo_enhancer module is missing!");
            return;
        }
        auto apply = m_life.wrap([this, card_number = m_card_number](imaging::Image enhanced) {
            if (card_number == m_card_number)
                apply_enhanced_face(enhanced);
        });
        m_services.face_enhancer(m_root, m_extracted_face->copy(), { m_extracted_face->width(), m_extracted_face->height() }, std::move(apply));
    } catch (...) {
        tk::dialogs().show_error("Enhancer Error", "Unable to open Photo Enhancer:\n" + util::current_exception_text());
    }
}

void AbhaWorkspace::apply_enhanced_face(const imaging::Image& enhanced_face)
{
    if (!m_face_crop_box || !m_working)
        return;
    try {
        const imaging::Box box = *m_face_crop_box;
        imaging::Image photo = imaging::convert(enhanced_face, imaging::Mode::RGB);
        // Another size is cut to the box's proportions round its centre, then scaled to the box.
        if (photo.width() != box.width() || photo.height() != box.height())
            photo = take(imaging::fit(photo, box.width(), box.height(), 0.5, 0.5));
        imaging::paste(m_working->front, photo, box.left, box.top);
    } catch (...) {
        tk::dialogs().show_error("Enhancer Error", "Unable to apply enhanced photo:\n" + util::current_exception_text());
        return;
    }
    refresh_preview();
}

void AbhaWorkspace::add_to_queue()
{
    if (!m_working) {
        tk::dialogs().show_warning("Wait", ABHA_NOTHING_LOADED_TEXT);
        return;
    }
    if (try_add(m_shared_queue, [this] { return std::optional(m_working->copy()); }, m_ui_update_callback) == QueueAddition::Full) {
        tk::dialogs().show_warning("Queue Full", "Global Queue Full (" + queue_fill_text(PRINT_QUEUE_CAPACITY) + ").");
        return;
    }
    tk::dialogs().show_info("Success", "ABHA card added to Queue! (" + queue_fill_text(m_shared_queue.size()) + ")");
}

void AbhaWorkspace::quick_print()
{
    hand_to_sheet(m_services.a4_single, "Unable to open A4 Print Studio:");
}

void AbhaWorkspace::photo_print()
{
    hand_to_sheet(m_services.photo_4x6, "Unable to open 4x6 Print Studio:");
}

void AbhaWorkspace::hand_to_sheet(const SheetService& sheet, const char* failure_text)
{
    if (!m_working) {
        tk::dialogs().show_warning("Wait", ABHA_NOTHING_LOADED_TEXT);
        return;
    }
    if (!sheet) {
        tk::dialogs().show_error("Module Missing", PRINT_STUDIO_MISSING_TEXT);
        return;
    }
    // Unlike the other card workspaces, a sheet that fails to open says so.
    try {
        sheet(m_root, *m_working, "abha");
    } catch (...) {
        tk::dialogs().show_error("Print Error", std::string(failure_text) + "\n" + util::current_exception_text());
    }
}

util::ModuleInit& abha_module()
{
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& abha_module_services()
{
    return g_services;
}

} // namespace kestrolane
