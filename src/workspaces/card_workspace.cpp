#include "workspaces/card_workspace.hpp"

#include "pdf/document.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "workspaces/security_check_dialog.hpp"

#include <exception>

namespace kestrolane {
namespace {

constexpr const char* BAR_BG = "#1e293b";
constexpr const char* CONTENT_BG = "#0f172a";
constexpr const char* COLUMN_BG = "#1e293b";
constexpr const char* CANVAS_BG = "#1e293b";
constexpr const char* CANVAS_RING = "#334155";
constexpr const char* HEADING_FG = "#e2e8f0";

bool is_password_failure(const util::Error& error)
{
    auto failure = pdf::open_failure(error);
    return failure == pdf::OpenFailure::PasswordRequired || failure == pdf::OpenFailure::WrongPassword;
}

std::string describe_current_exception()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

template <class F>
auto CardWorkspace::while_alive(F action)
{
    return [alive = std::weak_ptr<bool>(m_alive), action = std::move(action)](auto&&... args) {
        if (alive.lock())
            action(std::forward<decltype(args)>(args)...);
    };
}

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
    tk::Frame action_bar(m_frame, { { "-bg", BAR_BG }, { "-height", 30 } });
    action_bar.pack({ { "-side", "top" }, { "-fill", "x" }, { "-padx", 5 }, { "-pady", tk::Word({ 2, 0 }) } });
    tk::Label(action_bar, { { "-text", m_spec.title }, { "-font", tk::font("Segoe UI", 12, "bold") }, { "-bg", BAR_BG }, { "-fg", m_spec.title_fg } })
        .pack({ { "-side", "left" }, { "-padx", 10 } });

    tk::Frame content(m_frame, { { "-bg", CONTENT_BG } });
    content.pack({ { "-fill", "both" }, { "-expand", 1 }, { "-padx", 5 }, { "-pady", 2 } });
    content.grid_columnconfigure(1, { { "-weight", 1 } });
    content.grid_rowconfigure(0, { { "-weight", 1 } });

    tk::Frame left_ctrl(content, { { "-bg", COLUMN_BG }, { "-width", 220 } });
    left_ctrl.grid({ { "-row", 0 }, { "-column", 0 }, { "-sticky", "ns" }, { "-padx", tk::Word({ 0, 5 }) } });
    left_ctrl.grid_propagate(false);

    auto button = [&](const char* text, const char* bg, int font_size, void (CardWorkspace::*action)()) {
        auto run = [this, action] { (this->*action)(); };
        tk::Button made(left_ctrl, { { "-text", text }, { "-command", run }, { "-bg", bg }, { "-fg", "white" },
                                       { "-font", tk::font("Segoe UI", font_size, "bold") }, { "-relief", "flat" }, { "-pady", 6 },
                                       { "-cursor", "hand2" } });
        made.bind("<Return>", tk::Command(run));
        return made;
    };
    button(m_spec.upload_text, "#10b981", 10, &CardWorkspace::smart_upload_and_process)
        .pack({ { "-fill", "x" }, { "-padx", 10 }, { "-pady", tk::Word({ 10, 2 }) } });
    m_file_label = tk::Label(left_ctrl, { { "-text", "No file loaded" }, { "-bg", COLUMN_BG }, { "-font", tk::font("Segoe UI", 8) }, { "-fg", "#94a3b8" } });
    m_file_label.pack({ { "-fill", "x" }, { "-pady", tk::Word({ 0, 5 }) } });
    struct Action {
        const char* text;
        const char* bg;
        void (CardWorkspace::*run)();
    };
    const Action actions[] = {
        { "✨ HD Photo / Color Fix", "#f59e0b", &CardWorkspace::open_face_enhancer },
        { "➕ Add to Print Queue", "#2563eb", &CardWorkspace::add_to_queue },
        { m_spec.quick_print_text, "#8b5cf6", &CardWorkspace::quick_print },
        { "🖼️ 4x6 Photo Print", "#d946ef", &CardWorkspace::photo_print },
    };
    for (const Action& action : actions)
        button(action.text, action.bg, 9, action.run).pack({ { "-fill", "x" }, { "-padx", 10 }, { "-pady", 4 } });

    tk::Frame preview_container(content, { { "-bg", CONTENT_BG } });
    preview_container.grid({ { "-row", 0 }, { "-column", 1 }, { "-sticky", "nsew" } });
    auto heading = [&](const char* text, tk::Word pady) {
        tk::Label(preview_container, { { "-text", text }, { "-font", tk::font("Segoe UI", 10, "bold") }, { "-bg", CONTENT_BG }, { "-fg", HEADING_FG } })
            .pack({ { "-pady", std::move(pady) } });
    };
    auto preview = [&] {
        tk::Canvas canvas(preview_container, { { "-bg", CANVAS_BG }, { "-width", m_spec.canvas_size.width }, { "-height", m_spec.canvas_size.height },
                                                 { "-highlightthickness", 2 }, { "-highlightbackground", CANVAS_RING } });
        canvas.pack({ { "-pady", 2 } });
        return canvas;
    };
    heading("Front HD Preview", tk::Word({ 2, 0 }));
    m_front_canvas = preview();
    heading("Back HD Preview", tk::Word({ 5, 0 }));
    m_back_canvas = preview();
}

void CardWorkspace::smart_upload_and_process()
{
    tk::FileDialogOptions options;
    options.file_types = { { "PDF files", { "*.pdf" } } };
    std::optional<std::string> chosen = tk::dialogs().open_file(options, {});
    if (!chosen || chosen->empty())
        return;
    std::filesystem::path file = *chosen;
    auto doc = pdf::Document::open(file);
    if (doc) {
        extract_and_preview(std::move(*doc), file);
        return;
    }
    // Only a lock is answered with the password dialog; a file that is missing, damaged or no PDF
    // would answer "Incorrect Password" to every password, for ever.
    if (is_password_failure(doc.error())) {
        open_professional_password_dialog(file);
        return;
    }
    tk::dialogs().show_error("Error", std::string(OPEN_FAILURE_TEXT) + "\n" + doc.message());
}

void CardWorkspace::open_professional_password_dialog(const std::filesystem::path& file)
{
    auto verify = while_alive([this, file](SecurityCheckDialog& dialog, const std::string& password) {
        verify_and_process(dialog, file, password);
    });
    SecurityCheckDialog* dialog = tk::open_window<SecurityCheckDialog>(m_root, std::move(verify));
    m_pwd_win = dialog ? dialog->window() : tk::Toplevel();
}

void CardWorkspace::verify_and_process(SecurityCheckDialog& dialog, const std::filesystem::path& file, const std::string& password)
{
    auto doc = pdf::Document::open(file, password);
    if (!doc && is_password_failure(doc.error())) {
        dialog.reject();
        return;
    }
    dialog.close();
    if (!doc) {
        // The file changed or vanished since it was chosen: no password can open it now.
        tk::dialogs().show_error("Error", std::string(OPEN_FAILURE_TEXT) + "\n" + doc.message());
        return;
    }
    extract_and_preview(std::move(*doc), file);
}

void CardWorkspace::extract_and_preview(pdf::Document doc, const std::filesystem::path& file)
{
    // The whole new card is made before anything of the old one is let go: on a failure the label,
    // the previews, the queue and the print actions all stay with the card shown before.
    std::optional<CardPair> card;
    std::string failure;
    try {
        auto page = doc.render(0, m_spec.render_scale);
        doc.close();
        if (!page) {
            failure = page.message();
        } else if (auto sides = cut_card_sides(*page, m_spec.front_box, m_spec.back_box); !sides) {
            failure = sides.message();
        } else if (m_spec.sharpening) {
            const TextSharpening& sharpening = *m_spec.sharpening;
            card = CardPair { enhance_document_text(sides->front, sharpening.sharpness, sharpening.contrast),
                enhance_document_text(sides->back, sharpening.sharpness, sharpening.contrast) };
        } else {
            card = std::move(*sides);
        }
    } catch (...) {
        failure = describe_current_exception();
        card.reset();
    }
    doc.close();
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
    refresh_preview();
    m_root.focus_set();
}

void CardWorkspace::refresh_preview()
{
    if (!m_card)
        return;
    auto show = [&](const imaging::Image& side, tk::Photo& photo, const tk::Canvas& canvas) {
        auto stretched = imaging::resize(side, m_spec.canvas_size.width, m_spec.canvas_size.height, imaging::Resample::Lanczos);
        if (!stretched)
            throw std::runtime_error(stretched.message());
        photo.put(*stretched);
        canvas.create_image(0, 0, { { "-image", photo.name() }, { "-anchor", "nw" } });
    };
    show(m_card->front, m_tk_f, m_front_canvas);
    show(m_card->back, m_tk_b, m_back_canvas);
}

void CardWorkspace::open_face_enhancer()
{
    if (!m_card) {
        tk::dialogs().show_warning("Wait", NOTHING_LOADED_TEXT);
        return;
    }
    try {
        auto box = photo_box(m_card->front, m_spec.photo);
        if (!box)
            throw std::runtime_error(box.message());
        auto face = imaging::crop(m_card->front, *box);
        if (!face)
            throw std::runtime_error(face.message());
        m_face_crop_box = *box;
        m_extracted_face = std::move(*face);
        if (!m_services.face_enhancer) {
            tk::dialogs().show_error("Error", ENHANCER_MISSING_TEXT);
            return;
        }
        auto apply = while_alive([this, card_number = m_card_number](imaging::Image enhanced) {
            if (card_number == m_card_number)
                apply_enhanced_face(std::move(enhanced));
        });
        m_services.face_enhancer(m_root, *m_extracted_face, { box->width(), box->height() }, std::move(apply));
    } catch (...) {
        if (m_spec.report_enhancer_failure)
            tk::dialogs().show_error("Error", "Could not launch Enhancer:\n" + describe_current_exception());
    }
}

void CardWorkspace::apply_enhanced_face(imaging::Image enhanced_face)
{
    // A photo of another size would not cover the photo box exactly: it changes nothing.
    if (!m_card || !m_face_crop_box || enhanced_face.width() != m_face_crop_box->width()
        || enhanced_face.height() != m_face_crop_box->height())
        return;
    imaging::paste(m_card->front, enhanced_face, m_face_crop_box->left, m_face_crop_box->top);
    tk::guarded([this] { refresh_preview(); });
}

void CardWorkspace::add_to_queue()
{
    if (!m_card) {
        tk::dialogs().show_warning("Wait", QUEUE_NOTHING_LOADED_TEXT);
        return;
    }
    if (m_shared_queue.size() >= PRINT_QUEUE_CAPACITY) {
        tk::dialogs().show_warning("Queue Full", "Global Queue Full (5/5).");
        return;
    }
    m_shared_queue.push_back(m_card->copy());
    m_ui_update_callback();
    tk::dialogs().show_info("Success", "Document added to Queue! (" + std::to_string(m_shared_queue.size()) + "/5)");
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
