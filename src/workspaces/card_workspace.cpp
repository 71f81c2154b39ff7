#include "workspaces/card_workspace.hpp"

#include "tk/lifetime.hpp"
#include "util/exception_text.hpp"

#include "pdf/document.hpp"
#include "tk/busy_cursor.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "imaging/pixel_maps.hpp"
#include "workspaces/id_card_images.hpp"
#include "util/path_text.hpp"
#include "workspaces/security_check_dialog.hpp"
#include "workspaces/workspace_look.hpp"

#include <exception>

namespace kestrolane {
namespace {

constexpr const char* BAR_BG = workspace_look::PANEL;
constexpr const char* CONTENT_BG = workspace_look::WINDOW;
constexpr const char* COLUMN_BG = workspace_look::PANEL;
constexpr const char* CANVAS_RING = workspace_look::CANVAS_RING;
constexpr const char* HEADING_FG = workspace_look::CAPTION;

bool is_password_failure(const util::Error& error)
{
    auto failure = pdf::open_failure(error);
    return failure == pdf::OpenFailure::PasswordRequired || failure == pdf::OpenFailure::WrongPassword;
}

// Page one rendered and cut at the table's fixed fractions.
util::Result<CardPair> cut_page_one(pdf::Document& doc, const CardWorkspaceSpec& spec)
{
    auto page = doc.render(0, spec.render_scale);
    if (!page)
        return page.error();
    auto sides = cut_card_sides(*page, spec.front_box, spec.back_box);
    if (!sides)
        return sides.error();
    return require_ink(std::move(*sides), 1, 1);
}

imaging::Color color_of(const char* hex)
{
    auto color = imaging::parse_hex_color(hex);
    return color ? *color : imaging::Color {};
}

} // namespace

CardWorkspace::CardWorkspace(const CardWorkspaceSpec& spec, const tk::Frame& parent_frame, const tk::Toplevel& root_window,
    PrintQueue& shared_queue, std::function<void()> ui_update_callback, CardServices services)
    : m_spec(spec)
    , m_root(root_window)
    , m_shared_queue(shared_queue)
    , m_ui_update_callback(std::move(ui_update_callback))
    , m_services(std::move(services))
{
    // One frame of our own fills the workspace frame, so that emptying the workspace frame ends
    // this object with its widgets.
    m_frame = tk::Frame(parent_frame, { { "-bg", parent_frame.cget("-bg") } });
    m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    setup_responsive_layout();
    open_security_check_fonts();
}

CardWorkspace::~CardWorkspace()
{
    // A password dialog left open has nothing to unlock any more.
    if (!m_pwd_win.empty() && tk::initialized())
        tk::guarded([this] {
            if (m_pwd_win.exists())
                m_pwd_win.destroy();
        });
}

void CardWorkspace::setup_responsive_layout()
{
    const CardLayout& layout = m_spec.layout;
    tk::Frame action_bar(m_frame, { { "-bg", BAR_BG }, { "-height", layout.bar_height } });
    action_bar.pack({ { "-side", "top" }, { "-fill", "x" }, { "-padx", layout.frame_padx }, { "-pady", tk::Word({ layout.bar_pady_top, 0 }) } });
    tk::Label(action_bar, { { "-text", m_spec.title }, { "-font", tk::font(workspace_look::bold_font(layout.title_font)) }, { "-bg", BAR_BG }, { "-fg", m_spec.title_fg } })
        .pack({ { "-side", "left" }, { "-padx", 10 } });

    tk::Frame content(m_frame, { { "-bg", CONTENT_BG } });
    content.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", layout.frame_padx }, { "-pady", layout.content_pady } });
    content.grid_columnconfigure(1, { { "-weight", 1 } });
    content.grid_rowconfigure(0, { { "-weight", 1 } });

    tk::Frame left_ctrl(content, { { "-bg", COLUMN_BG }, { "-width", layout.column_width } });
    left_ctrl.grid({ { "-row", 0 }, { "-column", 0 }, { "-sticky", "ns" }, { "-padx", tk::Word({ 0, layout.column_gap }) } });
    // The buttons are packed into the column: only without pack propagation does it keep its width
    // whatever they request.
    if (layout.column_width_fixed) {
        left_ctrl.grid_propagate(false);
        left_ctrl.pack_propagate(false);
    }

    auto button = [&](const char* text, const char* bg, int font_size, void (CardWorkspace::*action)(), bool keyed, bool return_key = true) {
        auto run = [this, action] { (this->*action)(); };
        const tk::FlatButtonLook look { .foreground = workspace_look::BUTTON_TEXT, .font = workspace_look::bold_font(font_size),
            .pady = layout.button_ipady, .hand_cursor = false };
        tk::Button made = tk::flat_button(left_ctrl, text, bg, look, run);
        if (keyed) {
            made.configure({ { "-cursor", "hand2" } });
            if (return_key)
                made.bind("<Return>", tk::Command(run));
        }
        return made;
    };
    button(m_spec.upload_text, workspace_look::UPLOAD, layout.upload_font, &CardWorkspace::smart_upload_and_process, layout.every_button_keyed)
        .pack({ { "-fill", "x" }, { "-padx", layout.button_padx }, { "-pady", tk::Word({ layout.upload_pady_top, layout.upload_pady_bottom }) } });
    m_file_label = tk::Label(left_ctrl, { { "-text", "No file loaded" }, { "-bg", COLUMN_BG }, { "-font", tk::font(workspace_look::plain_font(layout.file_label_font)) }, { "-fg", workspace_look::MUTED } });
    m_file_label.pack({ { "-fill", "x" }, { "-pady", tk::Word({ 0, layout.file_label_pady_bottom }) } });
    struct Action {
        const char* text;
        const char* bg;
        void (CardWorkspace::*run)();
        int pady;
        bool keyed;
        bool return_key;
        bool output;
    };
    const Action actions[] = {
        { "✨ HD Photo / Color Fix", workspace_look::PHOTO_FIX, &CardWorkspace::open_face_enhancer, layout.photo_fix_pady, true, layout.photo_fix_return_key, false },
        { layout.queue_text, workspace_look::QUEUE, &CardWorkspace::add_to_queue, layout.action_pady, layout.every_button_keyed, true, true },
        { m_spec.quick_print_text, workspace_look::QUICK_PRINT, &CardWorkspace::quick_print, layout.action_pady, layout.every_button_keyed, true, true },
        { "🖼️ 4x6 Photo Print", workspace_look::PHOTO_PRINT, &CardWorkspace::photo_print, layout.action_pady, layout.every_button_keyed, true, true },
    };
    for (const Action& action : actions) {
        tk::Button made = button(action.text, action.bg, layout.action_font, action.run, action.keyed, action.return_key);
        made.pack({ { "-fill", "x" }, { "-padx", layout.button_padx }, { "-pady", action.pady } });
        if (action.output)
            m_output_buttons.push_back(made);
    }
    if (m_spec.one_card)
        set_outputs_enabled(false);

    tk::Frame preview_container(content, { { "-bg", layout.preview_bg } });
    preview_container.grid({ { "-row", 0 }, { "-column", 1 }, { "-sticky", "nsew" } });
    auto heading = [&](const char* text, int pady_top) {
        tk::Label(preview_container, { { "-text", text }, { "-font", tk::font(workspace_look::bold_font(layout.caption_font)) }, { "-bg", layout.preview_bg }, { "-fg", HEADING_FG } })
            .pack({ { "-pady", tk::Word({ pady_top, layout.caption_pady_bottom }) } });
    };
    auto preview = [&] {
        tk::Canvas canvas(preview_container, { { "-bg", layout.canvas_bg }, { "-width", m_spec.canvas_size.width }, { "-height", m_spec.canvas_size.height },
                                                 { "-highlightthickness", layout.canvas_ring }, { "-highlightbackground", CANVAS_RING }, { "-bd", 0 } });
        canvas.pack({ { "-pady", tk::Word({ layout.canvas_pady_top, layout.canvas_pady_bottom }) } });
        return canvas;
    };
    heading(layout.front_caption, layout.front_caption_pady_top);
    m_front_canvas = preview();
    heading(layout.back_caption, layout.back_caption_pady_top);
    m_back_canvas = preview();
}

void CardWorkspace::smart_upload_and_process()
{
    tk::FileDialogOptions options;
    if (m_spec.one_card)
        options.title = m_spec.one_card->upload_dialog_title;
    options.file_types = { { "PDF files", { "*.pdf" } } };
    std::optional<std::string> chosen = tk::dialogs().open_file(options, {});
    if (!chosen || chosen->empty())
        return;
    std::filesystem::path file = util::path_from_utf8(*chosen);
    if (m_spec.one_card) {
        // A new choice ends the card shown before, whether or not the new file gives one.
        m_uploaded_file = file;
        m_file_label.configure({ { "-text", file_label_text(file) }, { "-fg", m_spec.one_card->chosen_file_fg } });
        reset_state();
    }
    // Opened once: a protected document is kept as it is, locked, and the password dialog tries each
    // password on it, so that the file is read and its encryption worked out only once. Opening is done
    // on a worker while the window waits busy, so that a hostile file never freezes it.
    std::optional<util::Result<pdf::Document>> opened;
    const pdf::Limits limits = m_document_limits;
    tk::run_while_busy(m_frame, [&opened, &file, &limits] { opened.emplace(pdf::Document::open_locked(file, limits)); });
    if (!m_frame.exists())
        return;
    util::Result<pdf::Document>& doc = *opened;
    if (!doc) {
        // Only a lock is answered with the password dialog; a file that is missing, damaged or no PDF
        // would answer "Incorrect Password" to every password, for ever.
        report_open_failure(doc.error());
        return;
    }
    if (doc->needs_password()) {
        open_professional_password_dialog(std::make_shared<pdf::Document>(std::move(*doc)), file);
        return;
    }
    extract_and_preview(std::move(*doc), file);
}

void CardWorkspace::open_professional_password_dialog(std::shared_ptr<pdf::Document> locked, const std::filesystem::path& file)
{
    auto verify = m_life.wrap([this, file, locked](SecurityCheckDialog& dialog, const std::string& password) {
        // Copies: closing the dialog may end this callback, and what it holds, while it runs.
        std::shared_ptr<pdf::Document> document = locked;
        const std::filesystem::path chosen = file;
        verify_and_process(dialog, std::move(document), chosen, password);
    });
    SecurityCheckDialog* dialog = tk::open_window<SecurityCheckDialog>(m_root, std::move(verify), m_spec.password);
    m_pwd_win = dialog ? dialog->window() : tk::Toplevel();
}

void CardWorkspace::verify_and_process(SecurityCheckDialog& dialog, std::shared_ptr<pdf::Document> locked,
    const std::filesystem::path& file, const std::string& password)
{
    util::Status unlocked;
    tk::run_while_busy(dialog.window(), [&unlocked, &locked, &password] { unlocked = locked->unlock(password); });
    if (!m_frame.exists())
        return;
    if (!unlocked && is_password_failure(unlocked.error())) {
        dialog.reject();
        return;
    }
    dialog.close();
    if (!unlocked) {
        // Unlocked, the document holds no page we can read (none, or more than we read).
        report_open_failure(unlocked.error());
        return;
    }
    extract_and_preview(std::move(*locked), file);
}

void CardWorkspace::extract_and_preview(pdf::Document doc, const std::filesystem::path& file)
{
    // The whole new card is made before anything of the old one is let go: on a failure the label,
    // the previews, the queue and the print actions all stay with the card shown before.
    std::optional<CardPair> card;
    std::string failure;
    // The page is drawn and cut on a worker while the window waits busy; the worker touches only the
    // document and the images, never the window.
    tk::run_while_busy(m_frame, [this, &doc, &card, &failure] {
        try {
            auto sides = m_spec.take_sides ? m_spec.take_sides(doc, m_spec.render_scale) : cut_page_one(doc, m_spec);
            doc.close();
            if (!sides) {
                failure = sides.message();
            } else if (auto finished = finish_sides(std::move(*sides)); !finished) {
                failure = finished.message();
            } else if (m_spec.sharpening) {
                const TextSharpening& sharpening = *m_spec.sharpening;
                card = CardPair { enhance_document_text(finished->front, sharpening.sharpness, sharpening.contrast),
                    enhance_document_text(finished->back, sharpening.sharpness, sharpening.contrast) };
            } else {
                card = std::move(*finished);
            }
        } catch (...) {
            failure = util::current_exception_text();
            card.reset();
        }
    });
    if (!m_frame.exists())
        return;
    doc.close();
    if (!card && m_spec.one_card) {
        report_one_card_failure(failure);
        return;
    }
    if (!card) {
        tk::dialogs().show_error("Error", std::string(m_spec.extraction_failure_text) + "\n" + failure);
        return;
    }
    m_card = std::move(card);
    ++m_card_number;
    m_uploaded_file = file;
    m_file_label.configure({ { "-text", file_label_text(file) } });
    m_front_canvas.erase("all");
    m_back_canvas.erase("all");
    if (util::Status shown = refresh_preview(); !shown) {
        // A one-card workspace gives up the card it cannot show, so that it never holds one with
        // its outputs off; the others keep the new card, as its images are whole.
        if (m_spec.one_card)
            report_one_card_failure(shown.message());
        else
            tk::dialogs().show_error("Error", std::string(m_spec.extraction_failure_text) + "\n" + shown.message());
        return;
    }
    if (m_spec.one_card)
        set_outputs_enabled(true);
    m_root.focus_set();
}

void CardWorkspace::report_open_failure(const util::Error& error)
{
    auto kind = pdf::open_failure(error);
    if (!m_spec.one_card) {
        // A document with more pages than we read opens in other readers; only cutting its card is
        // refused, so it is told as that.
        bool at_extraction = kind == pdf::OpenFailure::TooManyPages
            || (kind == pdf::OpenFailure::NoPages && m_spec.empty_document_fails_extraction);
        const char* text = at_extraction ? m_spec.extraction_failure_text : OPEN_FAILURE_TEXT;
        tk::dialogs().show_error("Error", std::string(text) + "\n" + error.message);
        return;
    }
    report_one_card_failure(kind == pdf::OpenFailure::NoPages ? m_spec.one_card->no_pages_text : error.message);
}

void CardWorkspace::report_one_card_failure(const std::string& failure)
{
    const OneCardAtATime& flow = *m_spec.one_card;
    reset_state();
    m_file_label.configure({ { "-text", flow.failure_label }, { "-fg", flow.failure_label_fg } });
    tk::dialogs().show_error(flow.failure_title, std::string(flow.failure_text) + failure);
}

void CardWorkspace::reset_state()
{
    m_card.reset();
    m_front_canvas.erase("all");
    m_back_canvas.erase("all");
    if (m_spec.one_card)
        set_outputs_enabled(false);
}

void CardWorkspace::set_outputs_enabled(bool enabled)
{
    for (const tk::Button& button : m_output_buttons)
        button.set_state(enabled ? "normal" : "disabled");
}

util::Result<CardPair> CardWorkspace::finish_sides(CardPair sides) const
{
    for (imaging::Image* side : { &sides.front, &sides.back }) {
        if (m_spec.tightening) {
            auto tight = tight_card(*side, m_spec.tightening->ink_at_most, m_spec.tightening->inset);
            if (!tight)
                return tight.error();
            *side = std::move(*tight);
        }
        if (m_spec.rounded_corners)
            *side = round_card_corners(*side, { 255, 255, 255 });
    }
    return require_card_size(std::move(sides));
}

util::Status CardWorkspace::refresh_preview()
{
    if (!m_card)
        return {};
    const imaging::Size canvas_size = m_spec.canvas_size;
    const imaging::Color canvas_color = color_of(m_spec.layout.canvas_bg);
    auto show = [&](const imaging::Image& side, tk::Photo& photo, const tk::Canvas& canvas) -> util::Status {
        if (m_spec.preview == PreviewStyle::Letterboxed) {
            auto boxed = letterbox_preview(side, canvas_size, 4, canvas_color);
            if (!boxed)
                return boxed.error();
            photo.put(*boxed);
            canvas.erase("all");
            canvas.create_image(canvas_size.width / 2, canvas_size.height / 2, { { "-image", photo.name() }, { "-anchor", "center" } });
            return {};
        }
        auto stretched = m_spec.preview == PreviewStyle::RoundedStretched
            ? imaging::resize(round_card_corners(side, canvas_color), canvas_size.width, canvas_size.height, imaging::Resample::Lanczos)
            : imaging::resize(side, canvas_size.width, canvas_size.height, imaging::Resample::Lanczos);
        if (!stretched)
            return stretched.error();
        photo.put(*stretched);
        canvas.create_image(0, 0, { { "-image", photo.name() }, { "-anchor", "nw" } });
        return {};
    };
    if (util::Status front = show(m_card->front, m_tk_f, m_front_canvas); !front)
        return front;
    return show(m_card->back, m_tk_b, m_back_canvas);
}

void CardWorkspace::open_face_enhancer()
{
    if (!m_card) {
        tk::dialogs().show_warning("Wait", NOTHING_LOADED_TEXT);
        return;
    }
    const PhotoFixRule& rule = m_spec.photo_fix;
    auto report = [&](const std::string& error) {
        if (m_spec.report_enhancer_failure)
            tk::dialogs().show_error(rule.failure_title, std::string(rule.failure_text) + "\n" + error);
    };
    try {
        auto box = m_spec.fixed_photo_box
            ? util::Result<imaging::Box>(fixed_photo_box({ m_card->front.width(), m_card->front.height() }, *m_spec.fixed_photo_box))
            : photo_box(m_card->front, m_spec.photo);
        if (!box) {
            report(box.message());
            return;
        }
        auto face = imaging::crop(m_card->front, *box);
        if (!face) {
            report(face.message());
            return;
        }
        if (!imaging::holds_ink(*face)) {
            // Nothing to enhance: a blank photo box is no photo, whatever the rest of the card holds.
            tk::dialogs().show_error(rule.failure_title, std::string(rule.failure_text) + "\n" + NO_PHOTO_TEXT);
            return;
        }
        m_face_crop_box = *box;
        m_extracted_face = imaging::convert(*face, imaging::Mode::RGB);
        if (!m_services.face_enhancer) {
            tk::dialogs().show_error(rule.missing_title, rule.missing_text);
            return;
        }
        auto apply = m_life.wrap([this, card_number = m_card_number](imaging::Image enhanced) {
            if (card_number == m_card_number)
                apply_enhanced_face(std::move(enhanced));
        });
        m_services.face_enhancer(m_root, *m_extracted_face, { box->width(), box->height() }, std::move(apply));
    } catch (...) {
        // What the enhancer's window or the imaging layer throws (out of memory, a toolkit error).
        report(util::current_exception_text());
    }
}

void CardWorkspace::apply_enhanced_face(imaging::Image enhanced_face)
{
    if (!m_card || !m_face_crop_box)
        return;
    if (const char* failure_text = m_spec.photo_fix.apply_failure_text) {
        // The photo is made to cover the box exactly, and the box serves this one application.
        auto report = [failure_text](const std::string& error) {
            tk::dialogs().show_error("Enhancement Error", std::string(failure_text) + "\n" + error);
        };
        try {
            imaging::Image photo = imaging::convert(enhanced_face, imaging::Mode::RGB);
            const imaging::Box box = *m_face_crop_box;
            if (photo.width() != box.width() || photo.height() != box.height()) {
                auto resized = imaging::resize(photo, box.width(), box.height(), imaging::Resample::Lanczos);
                if (!resized) {
                    report(resized.message());
                    return;
                }
                photo = std::move(*resized);
            }
            imaging::paste(m_card->front, photo, box.left, box.top);
            m_face_crop_box.reset();
            m_extracted_face.reset();
            if (util::Status shown = refresh_preview(); !shown)
                report(shown.message());
        } catch (...) {
            // What the imaging layer throws (out of memory).
            report(util::current_exception_text());
        }
        return;
    }
    // A photo of another size would not cover the photo box exactly: it changes nothing.
    if (enhanced_face.width() != m_face_crop_box->width() || enhanced_face.height() != m_face_crop_box->height())
        return;
    imaging::paste(m_card->front, enhanced_face, m_face_crop_box->left, m_face_crop_box->top);
    // The photo is in the card whatever the preview does; a preview that cannot be redrawn keeps
    // the old picture, as it always has for these workspaces.
    tk::guarded([this] { (void)refresh_preview(); });
}

void CardWorkspace::add_to_queue()
{
    const OneCardAtATime* flow = m_spec.one_card ? &*m_spec.one_card : nullptr;
    if (!m_card) {
        tk::dialogs().show_warning("Wait", flow ? flow->queue_nothing_loaded_text : QUEUE_NOTHING_LOADED_TEXT);
        return;
    }
    if (try_add(m_shared_queue, [this] { return std::optional(m_card->copy()); }, m_ui_update_callback) == QueueAddition::Full) {
        tk::dialogs().show_warning("Queue Full", flow ? flow->queue_full_text : "Global Queue Full (" + queue_fill_text(PRINT_QUEUE_CAPACITY) + ").");
        return;
    }
    if (flow) {
        // The card is the queue's now: the workspace is ready for the next citizen's file.
        reset_state();
        m_file_label.configure({ { "-text", "No file loaded" }, { "-fg", workspace_look::MUTED } });
        tk::dialogs().show_info(flow->queued_title, flow->queued_text);
        return;
    }
    tk::dialogs().show_info("Success", "Document added to Queue! (" + queue_fill_text(m_shared_queue.size()) + ")");
}

void CardWorkspace::quick_print()
{
    if (!m_card)
        return;
    if (!m_services.a4_single) {
        tk::dialogs().show_error("Module Missing", PRINT_STUDIO_MISSING_TEXT);
        return;
    }
    m_services.a4_single(m_root, *m_card, m_spec.card_type);
}

void CardWorkspace::photo_print()
{
    if (!m_card) {
        tk::dialogs().show_warning("Wait", NOTHING_LOADED_TEXT);
        return;
    }
    if (!m_services.photo_4x6) {
        tk::dialogs().show_error("Module Missing", PRINT_STUDIO_MISSING_TEXT);
        return;
    }
    m_services.photo_4x6(m_root, *m_card, m_spec.card_type);
}

} // namespace kestrolane
