// Every centred window's own placement on the four screens that tell the rules apart: a large one,
// the counters' usual one, one with odd sides (the half pixel is dropped) and one smaller than every
// window (nothing goes off the top-left). Each row calls the window's own placement function, so a
// window that stops following the one rule fails here by name.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"
#include "main/important_warning_popup.hpp"
#include "main/printer_settings_window.hpp"
#include "manual_crop_studio/next_step_dialog.hpp"
#include "manual_crop_studio/password_dialog.hpp"
#include "photo_enhancer/face_enhancer_studio.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "tk/screen_placement.hpp"
#include "workspaces/security_check_dialog.hpp"

#include <gtest/gtest.h>

namespace {

// Pixels, width before height, the order in which the placement calls below take them.
struct Screen {
    int width, height;
};
// The order is part of every row below: expected[i] belongs to SCREENS[i]. A screen added here
// needs a point in each row, a longer expected array and a higher loop bound in the test.
constexpr Screen SCREENS[] = { { 1920, 1080 }, { 1366, 768 }, { 1365, 767 }, { 300, 200 } };

// A window that fits its size to the screen first is centred at that size, as it does itself.
template <imaging::Size (*size_on)(imaging::Size)>
tk::ScreenPoint centred_at_fitted_size(Screen s)
{
    // Fitting comes first because the position depends on the fitted size. On 1366 x 768 the
    // document resizer keeps its 1280 width but drops from 820 to 768 - 80 = 688 high, so it lands
    // at (1366 - 1280) / 2 = 43 and (768 - 688) / 2 = 40.
    const imaging::Size size = size_on({ s.width, s.height });
    return tk::centred_position(s.width, s.height, size.width, size.height);
}

// One window's row: the name a failure prints, the call that places it and the points it must
// give.
struct WindowCase {
    const char* window;
    // A plain function pointer, so a row's lambda must capture nothing; an instance of
    // centred_at_fitted_size fits as it is.
    tk::ScreenPoint (*placement)(Screen);
    // Top-left corners, in the order of SCREENS.
    tk::ScreenPoint expected[4]; // on each of SCREENS
};

TEST(WindowPlacement, EveryCentredWindowOnEveryScreen)
{
    using manual_crop::CropMode;
    // The points are written out, not computed, so a change of a window's size shows here as well
    // as a change of the rule. A 230-high Security Check at y 425 on 1080 is (1080 - 230) / 2; on
    // 767 it is 268.5, cut to 268. On 300 x 200 the points are 0, 0 except for the photo and
    // signature resizer, which shrinks to 270 x 140 and so still has a margin of 15 and 30.
    const WindowCase cases[] = {
        { "Security Check, card workspaces", [](Screen s) { return kestrolane::security_check_position(s.width, s.height); },
            { { 770, 430 }, { 493, 274 }, { 492, 273 }, { 0, 0 } } },
        { "Security Check, 230 high", [](Screen s) { return kestrolane::security_check_position(s.width, s.height, 230); },
            { { 770, 425 }, { 493, 269 }, { 492, 268 }, { 0, 0 } } },
        { "printer settings", [](Screen s) { return kestrolane::settings_window_position(s.width, s.height); },
            { { 735, 350 }, { 458, 194 }, { 457, 193 }, { 0, 0 } } },
        { "Important Warning", [](Screen s) { return kestrolane::warning_popup_position(s.width, s.height); },
            { { 770, 290 }, { 493, 134 }, { 492, 133 }, { 0, 0 } } },
        { "face enhancer", [](Screen s) { return kestrolane::face_enhancer_position(s.width, s.height); },
            { { 750, 200 }, { 473, 44 }, { 472, 43 }, { 0, 0 } } },
        { "A4 sheet, single", [](Screen s) { return kestrolane::a4_sheet_position(kestrolane::SheetMode::Single, s.width, s.height); },
            { { 585, 280 }, { 308, 124 }, { 307, 123 }, { 0, 0 } } },
        { "A4 sheet, multi: 950 x 700, 800 x 600 up to 768 high",
            [](Screen s) { return kestrolane::a4_sheet_position(kestrolane::SheetMode::Multi, s.width, s.height); },
            { { 485, 190 }, { 283, 84 }, { 282, 83 }, { 0, 0 } } },
        { "4x6 sheet", [](Screen s) { return kestrolane::photo_4x6_sheet_position(s.width, s.height); },
            { { 635, 165 }, { 358, 9 }, { 357, 8 }, { 0, 0 } } },
        { "exact resize dialog",
            [](Screen s) {
                // This row centres the dialog's size constant directly: 520 x 300 gives (1920 -
                // 520) / 2 = 700 and (1080 - 300) / 2 = 390.
                return tk::centred_position(s.width, s.height, doc_resize::EXACT_RESIZE_DIALOG_SIZE.width, doc_resize::EXACT_RESIZE_DIALOG_SIZE.height);
            },
            { { 700, 390 }, { 423, 234 }, { 422, 233 }, { 0, 0 } } },
        { "document resizer: 1280 x 820, at most the screen less 40 x 80, at least 900 x 620",
            centred_at_fitted_size<doc_resize::resizer_window_size>, { { 320, 130 }, { 43, 40 }, { 42, 40 }, { 0, 0 } } },
        { "photo and signature resizer: 1030 x 720, at most the screen less 30 x 60",
            centred_at_fitted_size<doc_resize::photo_signature_window_size>, { { 445, 180 }, { 168, 30 }, { 167, 30 }, { 15, 30 } } },
        { "manual crop password dialog, 440 x 230", [](Screen s) { return manual_crop::password_dialog_position(s.width, s.height); },
            { { 740, 425 }, { 463, 269 }, { 462, 268 }, { 0, 0 } } },
        { "manual crop next step after the front, 500 x 385",
            [](Screen s) { return manual_crop::next_step_dialog_position(s.width, s.height, CropMode::Front); },
            { { 710, 347 }, { 433, 191 }, { 432, 191 }, { 0, 0 } } },
        { "manual crop next step after the back, 500 x 350",
            [](Screen s) { return manual_crop::next_step_dialog_position(s.width, s.height, CropMode::Back); },
            { { 710, 365 }, { 433, 209 }, { 432, 208 }, { 0, 0 } } },
        { "manual crop next step after the photo, 500 x 350",
            [](Screen s) { return manual_crop::next_step_dialog_position(s.width, s.height, CropMode::Photo); },
            { { 710, 365 }, { 433, 209 }, { 432, 208 }, { 0, 0 } } },
    };
    for (const WindowCase& c : cases)
        for (int i = 0; i < 4; ++i) {
            const tk::ScreenPoint at = c.placement(SCREENS[i]);
            // EXPECT, not ASSERT, so one misplaced window does not hide the rows and screens after
            // it.
            EXPECT_EQ(at, c.expected[i]) << c.window << " on " << SCREENS[i].width << " x " << SCREENS[i].height << ": got "
                                         << at.x << ", " << at.y;
        }
}

} // namespace
