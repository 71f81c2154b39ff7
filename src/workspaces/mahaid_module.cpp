/*
 * Sets up the shared card workspace with a constant table and adds the one step that needs its own
 * code, taking two sides from one page or two. The constructors hand the table to CardWorkspace,
 * which keeps a reference to it and finds take_mahaid_sides through its take_sides pointer. The
 * services sit in one static object that the module's load fills and the shorter constructor
 * copies, so the load must run before a workspace is built that way.
 */
#include "workspaces/mahaid_module.hpp"

#include "pdf/document.hpp"
#include "workspaces/card_tightening.hpp"

namespace kestrolane {
namespace {

CardServices g_services;

} // namespace

// Tightening stays off here because take_mahaid_sides already cuts each side to its ink. On a
// front of 1010 x 640 pixels the photo fractions, truncated, give left 53, top 167, right 268 and
// bottom 401.
const CardWorkspaceSpec MAHAID_WORKSPACE {
    .title = "👨‍🎓 Document Production Module",
    .title_fg = "#38bdf8",
    .upload_text = "📥 Upload PDF Document",
    .quick_print_text = "🖨️ Quick Print (A4)",
    .canvas_size = { 350, 220 },
    .render_scale = 4,
    // The sides are found by their ink (take_sides), not at fixed fractions.
    .front_box = {},
    .back_box = {},
    .sharpening = std::nullopt,
    .extraction_failure_text = "PDF Extraction failed:",
    .photo = {},
    .report_enhancer_failure = true,
    .card_type = "child_id",
    .layout = {},
    .password = {},
    .tightening = std::nullopt,
    .rounded_corners = true,
    .preview = PreviewStyle::RoundedStretched,
    .fixed_photo_box = FractionBox { 0.0525, 0.261, 0.266, 0.627 },
    .photo_fix = {
        .missing_title = "Error",
        .missing_text = ENHANCER_MISSING_TEXT,
        .failure_title = "Photo Error",
        .failure_text = "Photo extraction failed:",
        .apply_failure_text = "Enhanced photo could not be applied:",
    },
    .take_sides = take_mahaid_sides,
};

MahaIDWorkspace::MahaIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback)
    : MahaIDWorkspace(parent_frame, root_window, shared_queue, std::move(ui_update_callback), mahaid_module_services())
{
}

MahaIDWorkspace::MahaIDWorkspace(const tk::Frame& parent_frame, const tk::Toplevel& root_window, PrintQueue& shared_queue,
    std::function<void()> ui_update_callback, CardServices services)
    : CardWorkspace(MAHAID_WORKSPACE, parent_frame, root_window, shared_queue, std::move(ui_update_callback), std::move(services))
{
}

imaging::Image MahaIDWorkspace::enhance_document_text(const imaging::Image& img)
{
    // The namespace must be spelled out: inside the class the plain name finds this one-argument
    // member, not the free function.
    return kestrolane::enhance_document_text(img, 2.0, 1.08);
}

util::Result<CardPair> take_mahaid_sides(pdf::Document& doc, double render_scale)
{
    if (doc.page_count() < 2) {
        auto page = doc.render(0, render_scale);
        if (!page)
            return page.error();
        auto sides = split_ink_block(std::move(*page));
        if (!sides)
            return sides.error();
        // Both sides come from page one, hence 1 and 1; the two-page path below passes 1 and 2.
        return require_ink(std::move(*sides), 1, 1);
    }
    // One rendered page at a time: each is let go as soon as its side is cut.
    std::optional<imaging::Image> front;
    {
        auto page = doc.render(0, render_scale);
        if (!page)
            return page.error();
        front = get_tight_card(*page);
    }
    auto page = doc.render(1, render_scale);
    if (!page)
        return page.error();
    // The front is set on every path that gets here, since a failed first render has already
    // returned, so the dereference holds.
    return require_ink(CardPair { std::move(*front), get_tight_card(*page) }, 1, 2);
}

util::ModuleInit& mahaid_module()
{
    static util::ModuleInit module([] { return load_card_services(g_services); });
    return module;
}

const CardServices& mahaid_module_services()
{
    return g_services;
}

} // namespace kestrolane
