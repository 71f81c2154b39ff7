/*
 * Supplies constants for a CardWorkspaceSpec table to copy in: a CardLayout that replaces nearly
 * all of the defaults, and a function that builds a PhotoFixRule around the caller's one text.
 */
#pragma once
// What the PAN card and Voter ID workspaces share beyond the Aadhaar pipeline: their layout and the
// messages of their photo fix.
#include "workspaces/card_workspace.hpp"

namespace kestrolane {

// Designators must keep the order in which CardLayout declares its fields. The one field left out,
// photo_fix_return_key, stays true, so Return still works on the photo fix although
// every_button_keyed is false.
inline constexpr CardLayout ID_CARD_LAYOUT {
    .bar_height = 40,
    .bar_pady_top = 10,
    .frame_padx = 10,
    .content_pady = 10,
    .title_font = 14,
    .column_width = 250,
    .column_width_fixed = false,
    .column_gap = 10,
    .button_padx = 15,
    .button_ipady = 8,
    .upload_font = 11,
    .upload_pady_top = 20,
    .upload_pady_bottom = 5,
    .file_label_font = 9,
    .file_label_pady_bottom = 8,
    .action_font = 10,
    .photo_fix_pady = 4,
    .action_pady = 5,
    .every_button_keyed = false,
    .queue_text = "➕ Add to Queue",
    .preview_bg = workspace_look::PANEL,
    .front_caption = "Front Preview (Front Preview)",
    .back_caption = "Back Preview (Back Preview)",
    .caption_font = 11,
    .front_caption_pady_top = 5,
    .back_caption_pady_top = 5,
    .caption_pady_bottom = 2,
    .canvas_bg = workspace_look::WINDOW,
    .canvas_ring = 0,
    .canvas_pady_top = 0,
    .canvas_pady_bottom = 5,
};

inline constexpr PhotoFixRule id_card_photo_fix(const char* apply_failure_text)
{
    // Only the pointer is stored, so the text must outlive the table, as a literal does. Null
    // would select the rule's other handling of a photo of another size.
    return { .missing_title = "Module Missing",
        .missing_text = "photo_enhancer module is missing in the application folder.",
        .failure_title = "Photo Error",
        .failure_text = "Photo extraction failed:",
        .apply_failure_text = apply_failure_text };
}

} // namespace kestrolane
