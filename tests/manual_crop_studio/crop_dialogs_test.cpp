// The studio's dialogs and slider enhancer on their own, under Xvfb: what each hands its owner.
#include "tk_harness.hpp"

#include "imaging/geometry.hpp"
#include "imaging/pixel_maps.hpp"
#include "manual_crop_studio/next_step_dialog.hpp"
#include "manual_crop_studio/password_dialog.hpp"
#include "manual_crop_studio/photo_enhancer_window.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace {

using namespace testing_support;
using namespace manual_crop;

void close_box(const tk::Toplevel& window) { tk::call({ tk::call_text({ "wm", "protocol", window.path(), "WM_DELETE_WINDOW" }) }); }

tk::Entry entry_of(const tk::Widget& window)
{
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Entry")
            return widget.as<tk::Entry>();
    return {};
}

imaging::Image face(int width = 300, int height = 360)
{
    imaging::Image image(width, height, imaging::Mode::RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(60 + x % 120);
            p[1] = static_cast<std::uint8_t>(40 + y % 90);
            p[2] = static_cast<std::uint8_t>((x * y) % 200);
        }
    return image;
}

// The slider chain computed here from its definition, with nothing of the imaging layer: brightness
// scales each value; contrast moves each value away from the mean grey of the brightened image;
// colour moves each value away from its own pixel's grey; sharpness moves each inner pixel away from
// its 3 × 3 smoothing (centre 5, neighbours 1, over 13). Each step is rounded into 0..255.
imaging::Image reference_chain(const imaging::Image& rgb, const PhotoSettings& s)
{
    const int w = rgb.width(), h = rgb.height();
    auto clip = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    auto grey = [](const std::uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; };
    imaging::Image out = rgb.copy();
    for (std::size_t i = 0; i < out.byte_size(); ++i)
        out.data()[i] = clip(s.brightness * out.data()[i]);
    double mean = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mean += grey(out.pixel(x, y));
    mean /= static_cast<double>(w) * h;
    for (std::size_t i = 0; i < out.byte_size(); ++i)
        out.data()[i] = clip(mean + s.contrast * (out.data()[i] - mean));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = out.pixel(x, y);
            const int g = grey(p);
            for (int c = 0; c < 3; ++c)
                p[c] = clip(g + s.color * (p[c] - g));
        }
    const imaging::Image toned = out.copy();
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 4 * toned.pixel(x, y)[c];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += toned.pixel(x + dx, y + dy)[c];
                const double smooth = sum / 13.0;
                out.pixel(x, y)[c] = clip(smooth + s.sharpness * (toned.pixel(x, y)[c] - smooth));
            }
    return out;
}

// The largest difference of two images' values, and how many differ by more than `tolerance`.
struct Difference {
    int largest = 0;
    long over = 0;
};
Difference difference(const imaging::Image& a, const imaging::Image& b, int tolerance)
{
    Difference d;
    if (a.width() != b.width() || a.height() != b.height() || a.mode() != b.mode())
        return { 255, -1 };
    for (std::size_t i = 0; i < a.byte_size(); ++i) {
        const int delta = std::abs(a.data()[i] - b.data()[i]);
        d.largest = std::max(d.largest, delta);
        d.over += delta > tolerance;
    }
    return d;
}

std::string describe_text(const tk::Widget& widget)
{
    auto text = tk::try_call({ widget.path(), "cget", "-text" });
    return widget.widget_class() + " " + (text.ok() ? *text : std::string());
}

bool same(const imaging::Image& a, const imaging::Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode()
        && std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

using CropDialogs = TkTest;

TEST_F(CropDialogs, ThePasswordPromptHandsOverExactlyWhatWasTypedOrNothing)
{
    struct Case {
        const char* typed;
        const char* leave_by; // a button's text, "Return", "Escape" or "close"
        std::optional<std::string> answer;
    } cases[] = {
        { "  RAVI 1990 ", "Unlock", "  RAVI 1990 " },
        { "secret", "Return", "secret" },
        { "secret", "Cancel", std::nullopt },
        { "secret", "Escape", std::nullopt },
        { "secret", "close", std::nullopt },
    };
    // Whatever the entry still holds when the prompt goes, read at the moment its window is destroyed.
    tk::call({ "proc", "kl_read_entry", "args",
        "if {[winfo exists $::kl_entry]} { incr ::kl_entry_reads; if {[$::kl_entry get] ne {}} { lappend ::kl_entry_left [$::kl_entry get] } }" });
    tk::call({ "trace", "add", "execution", "destroy", "enter", "kl_read_entry" });
    for (const Case& c : cases) {
        std::optional<std::optional<std::string>> answered;
        auto* prompt = tk::open_window<PasswordDialog>(host(), "/home/op/Downloads/card.pdf",
            [&](std::optional<std::string> password) { answered = password; });
        ASSERT_NE(prompt, nullptr);
        tk::Toplevel window = prompt->window();
        tk::call({ "set", "::kl_entry", entry_of(window).path() });
        tk::call({ "set", "::kl_entry_left", "" });
        tk::call({ "set", "::kl_entry_reads", 0 });
        EXPECT_FALSE(find_by_text(window, "Enter password to unlock:\ncard.pdf").empty());
        pump();
        // The operator types straight away: the entry is the widget the prompt gives its focus to.
        EXPECT_EQ(tk::call_text({ "focus", "-lastfor", window.path() }), entry_of(window).path()) << c.leave_by;
        type_into(entry_of(window), c.typed);
        const std::string how = c.leave_by;
        if (how == "Return" || how == "Escape")
            press_key(entry_of(window), how);
        else if (how == "close")
            close_box(window);
        else
            press(window, c.leave_by);
        pump();
        EXPECT_FALSE(window.exists()) << c.leave_by;
        ASSERT_TRUE(answered) << c.leave_by;
        EXPECT_EQ(*answered, c.answer) << c.leave_by;
        EXPECT_EQ(tk::call_text({ "set", "::kl_entry_reads" }), "1") << c.leave_by;
        EXPECT_EQ(tk::call_text({ "set", "::kl_entry_left" }), "") << c.leave_by << ": the typed password stays in no widget";
    }
    tk::call({ "trace", "remove", "execution", "destroy", "enter", "kl_read_entry" });
}

// The prompt stands at the screen's centre, not its parent's: 1920 / 2 - 220 and 1080 / 2 - 115.
TEST(CropDialogPlacement, ThePasswordPromptIsCentredOnTheScreen)
{
    EXPECT_EQ(password_dialog_position(1920, 1080), (tk::ScreenPoint { 740, 425 }));
}

// The prompt as designed: dark panel, white heading, the file name in grey under the prompt, a masked
// entry on the darker preview colour, Cancel then Unlock side by side; every font, colour and gap.
TEST_F(CropDialogs, ThePasswordPromptLooksAsDesigned)
{
    auto* prompt = tk::open_window<PasswordDialog>(host(), "/srv/scans/card.pdf", [](std::optional<std::string>) {});
    ASSERT_NE(prompt, nullptr);
    const tk::Toplevel window = prompt->window();
    pump();
    EXPECT_EQ(window.cget("-bg"), "#172235");
    EXPECT_EQ(tk::call_text({ "wm", "title", window.path() }), "Security Check");
    // 440 × 230 at the screen's centre (1366 / 2 - 220, 768 / 2 - 115), its size fixed, over its parent.
    ASSERT_EQ(window.screen_width(), 1366);
    ASSERT_EQ(window.screen_height(), 768);
    EXPECT_EQ(tk::call_text({ "wm", "geometry", window.path() }), "440x230+463+269");
    EXPECT_EQ(tk::call_text({ "wm", "resizable", window.path() }), "0 0");
    EXPECT_EQ(tk::call_text({ "wm", "transient", window.path() }), host().path());
    EXPECT_EQ(tk::grab_current().path(), window.path());
    const std::vector<tk::Widget> rows = packed(window);
    ASSERT_EQ(rows.size(), 4u);
    expect_look(rows[0], "heading", { { "-text", "🔐 Protected Document" }, { "-font", "14 bold" }, { "-fg", "#f8fafc" }, { "-bg", "#172235" } },
        { { "-side", "top" }, { "-padx", "24" }, { "-pady", "18 5" } });
    expect_look(rows[1], "prompt",
        { { "-text", "Enter password to unlock:\ncard.pdf" }, { "-font", "9 normal" }, { "-fg", "#94a3b8" }, { "-bg", "#172235" }, { "-justify", "center" } },
        { { "-side", "top" }, { "-padx", "24" }, { "-pady", "8" } });
    expect_look(rows[2], "entry",
        { { "-show", "•" }, { "-width", "34" }, { "-font", "11 normal" }, { "-fg", "#f8fafc" }, { "-bg", "#0f172a" }, { "-insertbackground", "#f8fafc" },
            { "-relief", "flat" } },
        { { "-side", "top" }, { "-padx", "24" }, { "-pady", "6" }, { "-ipady", "7" } });
    EXPECT_EQ(rows[2].path(), entry_of(window).path());
    expect_look(rows[3], "button row", { { "-bg", "#172235" } }, { { "-side", "top" }, { "-anchor", "center" }, { "-padx", "0" }, { "-pady", "16" } });
    const std::vector<tk::Widget> buttons = packed(rows[3]);
    ASSERT_EQ(buttons.size(), 2u);
    const struct {
        const char* text;
        const char* background;
    } expected[] = { { "Cancel", "#475569" }, { "Unlock", "#2563eb" } };
    for (std::size_t i = 0; i < buttons.size(); ++i)
        expect_look(buttons[i], expected[i].text,
            { { "-text", expected[i].text }, { "-font", "9 bold" }, { "-fg", "#f8fafc" }, { "-bg", expected[i].background }, { "-relief", "flat" },
                { "-cursor", "hand2" }, { "-padx", "16" }, { "-pady", "8" } },
            { { "-side", "left" }, { "-padx", "4" }, { "-pady", "0" } });
    window.destroy();
}

TEST_F(CropDialogs, AnEmptyPasswordIsRequiredAndAPromptGoneWithItsParentAnswersNothing)
{
    tk::Toplevel parent(host());
    bool answered = false;
    auto* prompt = tk::open_window<PasswordDialog>(parent, "a.pdf", [&](std::optional<std::string>) { answered = true; });
    ASSERT_NE(prompt, nullptr);
    tk::Toplevel window = prompt->window();
    press(window, "Unlock");
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Required");
    EXPECT_EQ(dialogs().calls()[0].text, "Password cannot be empty.");
    EXPECT_TRUE(window.exists());
    save_screenshot(window, "manual_crop_password_dialog");
    parent.destroy();
    pump();
    EXPECT_FALSE(answered);
}

TEST_F(CropDialogs, EveryNextStepButtonGivesItsOwnAnswerAndTheCloseBoxGivesDone)
{
    for (CropMode stage : CROP_MODES) {
        const NextStepStage& offered = next_step_stage(stage);
        for (std::size_t i = 0; i <= offered.options.size() + 1; ++i) {
            std::optional<NextStep> chosen;
            auto* dialog = tk::open_window<NextStepDialog>(host(), stage, [&](NextStep step) { chosen = step; });
            ASSERT_NE(dialog, nullptr);
            tk::Toplevel window = dialog->window();
            pump();
            EXPECT_EQ(window.height(), stage == CropMode::Front ? 385 : 350);
            if (i == 0) {
                // Its heading, its line and every answer are on show; it stays its size over its parent.
                const char* heading[] = { "✓ Front Side Captured", "✓ Back Side Captured", "✓ Photo Optimization Complete" };
                const char* line[] = { "Choose your next step.", "Both sides ready. Process photo if needed.", "Proceed to final review and queueing." };
                for (const char* text : { heading[static_cast<std::size_t>(stage)], line[static_cast<std::size_t>(stage)] })
                    EXPECT_TRUE(!find_by_text(window, text).empty() && find_by_text(window, text).is_mapped()) << text;
                for (const NextStepOption& option : offered.options)
                    EXPECT_TRUE(find_by_text(window, option.text).is_mapped()) << option.text;
                EXPECT_EQ(tk::call_text({ "wm", "resizable", window.path() }), "0 0");
                EXPECT_EQ(tk::call_text({ "wm", "transient", window.path() }), host().path());
            }
            NextStep expected = NextStep::Done;
            if (i < offered.options.size()) {
                press(window, offered.options[i].text);
                expected = offered.options[i].value;
            } else if (i == offered.options.size()) {
                // Escape has a test of its own: one key press per process.
                window.destroy();
                pump();
                continue;
            } else {
                close_box(window);
            }
            pump();
            EXPECT_FALSE(window.exists());
            ASSERT_TRUE(chosen);
            EXPECT_EQ(*chosen, expected) << mode_value(stage) << " " << i;
        }
    }
    EXPECT_EQ(next_step_stage(CropMode::Front).options.size(), 4u);
    EXPECT_EQ(next_step_stage(CropMode::Back).options.size(), 3u);
    EXPECT_EQ(next_step_stage(CropMode::Photo).options.size(), 2u);
    auto* front = tk::open_window<NextStepDialog>(host(), CropMode::Front, [](NextStep) {});
    pump();
    save_screenshot(front->window(), "manual_crop_next_step_front");
    front->window().destroy();
}

// Each stage's dialog as designed, from fixed texts and colours: a green heading, a white line, then its
// answers top to bottom, each stretched across the dialog less 28 px a side.
TEST_F(CropDialogs, EachNextStepDialogLooksAsDesigned)
{
    struct Option {
        const char* text;
        const char* background;
        const char* foreground;
    };
    const Option back { "🟩  Extract Back Side", "#10b981", "#f8fafc" };
    const Option photo { "🟨  Extract / Enhance Photo", "#f59e0b", "#111827" };
    const Option recrop { "🔄  Re-crop This Side", "#475569", "#f8fafc" };
    const Option review { "✓  Review Final Output", "#2563eb", "#f8fafc" };
    const struct {
        CropMode stage;
        int height;
        const char* top;
        const char* heading;
        const char* line;
        std::vector<Option> options;
    } stages[] = {
        { CropMode::Front, 385, "191", "✓ Front Side Captured", "Choose your next step.", { back, photo, recrop, review } },
        { CropMode::Back, 350, "209", "✓ Back Side Captured", "Both sides ready. Process photo if needed.", { photo, recrop, review } },
        { CropMode::Photo, 350, "209", "✓ Photo Optimization Complete", "Proceed to final review and queueing.",
            { { "🔄  Re-crop Photo", "#475569", "#f8fafc" }, review } },
    };
    for (const auto& s : stages) {
        SCOPED_TRACE(s.heading);
        auto* dialog = tk::open_window<NextStepDialog>(host(), s.stage, [](NextStep) {});
        ASSERT_NE(dialog, nullptr);
        const tk::Toplevel window = dialog->window();
        pump();
        ASSERT_EQ(window.screen_width(), 1366);
        ASSERT_EQ(window.screen_height(), 768);
        EXPECT_EQ(window.cget("-bg"), "#172235");
        EXPECT_EQ(tk::call_text({ "wm", "title", window.path() }), "Workflow Options");
        // 500 wide at the screen's centre: 1366 / 2 - 250, and 768 / 2 less half its height, truncated.
        EXPECT_EQ(tk::call_text({ "wm", "geometry", window.path() }), "500x" + std::to_string(s.height) + "+433+" + s.top);
        EXPECT_EQ(tk::grab_current().path(), window.path());
        const std::vector<tk::Widget> rows = packed(window);
        ASSERT_EQ(rows.size(), 3u);
        expect_look(rows[0], "heading", { { "-text", s.heading }, { "-font", "15 bold" }, { "-fg", "#10b981" }, { "-bg", "#172235" } },
            { { "-side", "top" }, { "-padx", "0" }, { "-pady", "20 5" } });
        expect_look(rows[1], "line", { { "-text", s.line }, { "-font", "10 normal" }, { "-fg", "#f8fafc" }, { "-bg", "#172235" } },
            { { "-side", "top" }, { "-padx", "0" }, { "-pady", "0 14" } });
        expect_look(rows[2], "answers", { { "-bg", "#172235" } }, { { "-side", "top" }, { "-fill", "x" }, { "-padx", "28" }, { "-pady", "0" } });
        const std::vector<tk::Widget> buttons = packed(rows[2]);
        ASSERT_EQ(buttons.size(), s.options.size());
        for (std::size_t i = 0; i < buttons.size(); ++i)
            expect_look(buttons[i], s.options[i].text,
                { { "-text", s.options[i].text }, { "-font", "10 bold" }, { "-fg", s.options[i].foreground }, { "-bg", s.options[i].background },
                    { "-relief", "flat" }, { "-cursor", "hand2" }, { "-pady", "8" } },
                { { "-side", "top" }, { "-fill", "x" }, { "-padx", "0" }, { "-pady", "4" } });
        window.destroy();
        pump();
    }
}

// Tk 8.6 can crash in "focus -force" after several focused dialogs have come and gone in one process
// (seen only under parallel runs, in the test driver's forcing of the focus); a key press therefore
// gets a fresh process and a first dialog.
TEST_F(CropDialogs, EscapeGivesDone)
{
    std::optional<NextStep> chosen;
    auto* dialog = tk::open_window<NextStepDialog>(host(), CropMode::Back, [&](NextStep step) { chosen = step; });
    ASSERT_NE(dialog, nullptr);
    tk::Toplevel window = dialog->window();
    pump();
    press_key(window, "Escape");
    pump();
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(chosen, NextStep::Done);
}

class Enhancer : public TkTest {
protected:
    PhotoEnhancer* open(const imaging::Image& photo, PhotoEnhancer::Process process = enhance_photo, PhotoEnhancer::StartWorker start = {})
    {
        auto* enhancer = tk::open_window<PhotoEnhancer>(host(), photo, [this](imaging::Image image) { m_received.push_back(std::move(image)); },
            std::move(process), std::move(start));
        pump_for(250);
        // The first redraw follows the window's first layout, later on a busy machine.
        for (int i = 0; i < 100 && enhancer && enhancer->window().exists() && enhancer->refresh_count() == 0; ++i)
            pump_for(20);
        return enhancer;
    }
    void wait_for_worker(PhotoEnhancer* enhancer, const tk::Toplevel& window)
    {
        for (int i = 0; i < 200 && window.exists() && enhancer->working(); ++i)
            pump_for(20);
    }
    std::vector<imaging::Image> m_received;
};

TEST_F(Enhancer, ApplyRunsTheChainOnTheFullPhotoInItsWorkerAndHandsItOverOnce)
{
    imaging::Image grey = imaging::convert(face(1400, 1000), imaging::Mode::L);
    int workers = 0;
    PhotoEnhancer* enhancer = open(grey, enhance_photo, [&workers](std::function<void()> work) {
        ++workers;
        return std::jthread(std::move(work));
    });
    ASSERT_NE(enhancer, nullptr);
    tk::Toplevel window = enhancer->window();
    EXPECT_EQ(enhancer->preview_source().width(), 1100);
    EXPECT_GE(enhancer->refresh_count(), 1);
    press(window, "✓ APPLY SETTINGS");
    EXPECT_TRUE(enhancer->working());
    EXPECT_FALSE(find_by_text(window, "ENCODING...").empty());
    // Nothing but the close box takes input while the worker runs.
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Button" || widget.widget_class() == "TScale")
            EXPECT_EQ(widget.cget("-state"), "disabled") << describe_text(widget);
    press(window, "ENCODING..."); // a second Apply while the first runs does nothing
    enhancer->apply(); // nor does a call past the disabled button
    EXPECT_EQ(workers, 1);
    wait_for_worker(enhancer, window);
    EXPECT_FALSE(window.exists());
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_TRUE(same(m_received[0], imaging::convert(grey, imaging::Mode::RGB))) << "neutral sliders change nothing";
}

TEST_F(Enhancer, AutoMovesTheSlidersAndRedrawsAtOnceAndTheResultFollowsThem)
{
    const imaging::Image photo = face();
    PhotoEnhancer* enhancer = open(photo);
    tk::Toplevel window = enhancer->window();
    const int before = enhancer->refresh_count();
    press(window, "✨ AUTO ENHANCE");
    EXPECT_EQ(enhancer->refresh_count(), before + 1);
    EXPECT_EQ(enhancer->settings(), AUTO_SETTINGS);
    press(window, "✓ APPLY SETTINGS");
    wait_for_worker(enhancer, window);
    ASSERT_EQ(m_received.size(), 1u);
    // The chain as defined, each of its four steps: their roundings may part them by up to three.
    const Difference d = difference(m_received[0], reference_chain(photo, AUTO_SETTINGS), 3);
    EXPECT_EQ(d.over, 0) << "largest difference " << d.largest;
}

// Each factor on its own and all four together, against the chain computed from its definition: a
// step left out or applied twice shows at once on a photo with edges.
TEST(SliderChain, EachFactorDoesWhatItsSliderSays)
{
    const imaging::Image photo = face(120, 90);
    const PhotoSettings cases[] = {
        { .brightness = 1.3 },
        { .contrast = 0.75 },
        { .color = 1.35 },
        { .sharpness = 2.0 },
        { .sharpness = 0.5 },
        { .brightness = 0.8, .contrast = 1.3, .color = 0.8, .sharpness = 1.7 },
    };
    for (const PhotoSettings& c : cases) {
        auto enhanced = enhance_photo(photo, c);
        ASSERT_TRUE(enhanced.ok());
        const Difference d = difference(*enhanced, reference_chain(photo, c), 3);
        EXPECT_EQ(d.over, 0) << c.brightness << " " << c.contrast << " " << c.color << " " << c.sharpness << ": largest difference " << d.largest;
        EXPECT_GT(difference(*enhanced, photo, 2).over, 100) << "the factor changes the photo";
    }
    // A grey or a transparent photo goes into the chain, and into the preview's copy, as RGB.
    for (imaging::Mode mode : { imaging::Mode::L, imaging::Mode::RGBA }) {
        const imaging::Image other = imaging::convert(photo, mode);
        const imaging::Image rgb = imaging::convert(other, imaging::Mode::RGB);
        auto enhanced = enhance_photo(other, AUTO_SETTINGS);
        ASSERT_TRUE(enhanced.ok());
        EXPECT_EQ(enhanced->mode(), imaging::Mode::RGB);
        EXPECT_EQ(difference(*enhanced, reference_chain(rgb, AUTO_SETTINGS), 3).over, 0) << "mode " << static_cast<int>(mode);
        auto preview = enhancer_preview_source(other);
        ASSERT_TRUE(preview.ok());
        EXPECT_TRUE(same(*preview, rgb)) << "mode " << static_cast<int>(mode);
    }
}

TEST_F(Enhancer, ThePreviewShowsTheSlidersSettings)
{
    const imaging::Image photo = face();
    PhotoEnhancer* enhancer = open(photo);
    tk::Toplevel window = enhancer->window();
    std::vector<tk::Widget> sliders;
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Scale" || widget.widget_class() == "TScale")
            sliders.push_back(widget);
    ASSERT_EQ(sliders.size(), 4u); // brightness, contrast, colour, sharpness, top to bottom
    const std::pair<double, double> ranges[] = { { 0.75, 1.3 }, { 0.75, 1.35 }, { 0.75, 1.35 }, { 0.5, 2.0 } };
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        EXPECT_DOUBLE_EQ(std::stod(tk::call_text({ sliders[i].path(), "cget", "-from" })), ranges[i].first) << i;
        EXPECT_DOUBLE_EQ(std::stod(tk::call_text({ sliders[i].path(), "cget", "-to" })), ranges[i].second) << i;
    }
    const PhotoSettings wanted { .brightness = 1.25, .contrast = 0.8, .color = 1.3, .sharpness = 1.9 };
    const double values[] = { wanted.brightness, wanted.contrast, wanted.color, wanted.sharpness };
    for (std::size_t i = 0; i < sliders.size(); ++i)
        tk::call({ sliders[i].path(), "set", values[i] });
    pump_for(250);
    ASSERT_EQ(enhancer->settings(), wanted);
    const std::string shown_name = enhancer->view().cget("-image");
    ASSERT_FALSE(shown_name.empty());
    const imaging::Image shown = photo_pixels(shown_name);
    // The preview is the reduced copy through the chain, fitted into the view.
    auto expected = imaging::contain(reference_chain(enhancer->preview_source(), wanted), shown.width(), shown.height());
    ASSERT_TRUE(expected.ok());
    const Difference d = difference(shown, *expected, 6);
    EXPECT_LE(d.over, static_cast<long>(shown.byte_size() / 200)) << "largest difference " << d.largest;
    auto untouched = imaging::contain(enhancer->preview_source(), shown.width(), shown.height());
    ASSERT_TRUE(untouched.ok());
    EXPECT_GT(difference(shown, *untouched, 6).over, static_cast<long>(shown.byte_size() / 4)) << "the sliders show";
}

TEST_F(Enhancer, AFailureOrAWorkerThatCannotStartSaysSoAndLeavesEveryControlUsable)
{
    struct Case {
        PhotoEnhancer::Process process;
        PhotoEnhancer::StartWorker start;
    } cases[] = {
        { [](const imaging::Image&, const PhotoSettings&) -> util::Result<imaging::Image> { return util::Error { "broken" }; }, {} },
        { [](const imaging::Image&, const PhotoSettings&) -> util::Result<imaging::Image> { throw std::runtime_error("out of memory"); }, {} },
        { enhance_photo, [](std::function<void()>) -> std::jthread { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); } },
    };
    for (Case& c : cases) {
        dialogs().clear();
        PhotoEnhancer* enhancer = open(face(), c.process, c.start);
        tk::Toplevel window = enhancer->window();
        press(window, "✓ APPLY SETTINGS");
        wait_for_worker(enhancer, window);
        ASSERT_TRUE(window.exists());
        ASSERT_EQ(dialogs().calls().size(), 1u);
        EXPECT_EQ(dialogs().calls()[0].title, "Error");
        EXPECT_EQ(dialogs().calls()[0].text, "Could not process image.");
        for (const char* button : { "✓ APPLY SETTINGS", "✨ AUTO ENHANCE", "Cancel" })
            EXPECT_EQ(find_by_text(window, button).cget("-state"), "normal") << button;
        press(window, "Cancel");
        pump();
    }
    EXPECT_TRUE(m_received.empty());
}

// The size of a w × h picture fitted into a box, its proportions kept: the limiting side takes the
// box's size, the other the nearest whole number (halves to even).
imaging::Size fitted(int w, int h, int box_w, int box_h)
{
    if (static_cast<long>(w) * box_h >= static_cast<long>(h) * box_w)
        return { box_w, static_cast<int>(std::nearbyint(static_cast<double>(h) * box_w / w)) };
    return { static_cast<int>(std::nearbyint(static_cast<double>(w) * box_h / h)), box_h };
}

// Slider moves and resizes redraw once, after they stop; a redraw after a resize fits the new view.
TEST_F(Enhancer, ASliderDragOrAResizeRedrawsOnceAfterItStops)
{
    PhotoEnhancer* enhancer = open(face(300, 380));
    ASSERT_NE(enhancer, nullptr);
    tk::Toplevel window = enhancer->window();
    pump_for(200);
    auto redraws_after = [&](int count) {
        for (int i = 0; i < 200 && enhancer->refresh_count() <= count; ++i)
            pump_for(10);
        pump_for(300); // a second redraw, if any, would be due by now
        return enhancer->refresh_count() - count;
    };
    tk::Widget slider;
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "TScale" && slider.empty())
            slider = widget;
    ASSERT_FALSE(slider.empty());
    int before = enhancer->refresh_count();
    for (double value : { 1.05, 1.1, 1.15, 1.2 }) // a drag: the scale's command for each step
        tk::call({ slider.path(), "set", value });
    EXPECT_EQ(redraws_after(before), 1) << "one redraw for the whole drag";

    before = enhancer->refresh_count();
    window.geometry("1000x700");
    EXPECT_EQ(redraws_after(before), 1) << "one redraw for the resize";
    const tk::Label& view = enhancer->view();
    const imaging::Image shown = photo_pixels(view.cget("-image"));
    const imaging::Size wanted = fitted(300, 380, std::max(120, view.width() - 24), std::max(120, view.height() - 24));
    EXPECT_EQ(shown.width(), wanted.width);
    EXPECT_EQ(shown.height(), wanted.height);
    EXPECT_GT(wanted.height, 500) << "the window grew";
}

// A view under 40 px across or down draws nothing, and is tried again until it is large enough.
TEST_F(Enhancer, AViewUnder40PxDrawsNothingUntilItGrows)
{
    // The view is the window less 314 px across (the body's padding 2 × 14, the 250-px controls and
    // their 12-px gap, its own padding 2 × 12) and less 108 down (the 56-px header, 2 × 14, 2 × 12).
    struct Case {
        const char* what;
        int width, height;       // the window, with a view of 39 px one way
        int grown_width, grown_height; // one more pixel: a view of 40
    } cases[] = {
        { "narrow", 314 + 39, 600, 314 + 40, 600 },
        { "low", 700, 108 + 39, 700, 108 + 40 },
    };
    for (const Case& c : cases) {
        auto* enhancer = tk::open_window<PhotoEnhancer>(host(), face(), [](imaging::Image) {});
        ASSERT_NE(enhancer, nullptr);
        tk::Toplevel window = enhancer->window();
        tk::call({ "wm", "minsize", window.path(), 1, 1 });
        window.geometry(std::to_string(c.width) + "x" + std::to_string(c.height));
        tk::update();
        const tk::Label& view = enhancer->view();
        ASSERT_EQ(std::min(view.width(), view.height()), 39) << c.what << ": " << view.width() << " x " << view.height();
        pump_for(400);
        EXPECT_EQ(enhancer->refresh_count(), 0) << c.what;
        EXPECT_EQ(view.cget("-text"), "Loading preview...") << c.what;
        window.geometry(std::to_string(c.grown_width) + "x" + std::to_string(c.grown_height));
        for (int i = 0; i < 200 && enhancer->refresh_count() == 0; ++i)
            pump_for(10);
        EXPECT_GE(enhancer->refresh_count(), 1) << c.what;
        EXPECT_FALSE(view.cget("-image").empty()) << c.what;
        window.destroy();
        pump();
    }
}

TEST_F(Enhancer, ApplyHandsBackTheResultFittedToEachBoxItWasAskedFor)
{
    const imaging::Image photo = face(1400, 1000);
    imaging::Image received;
    std::vector<FittedView> views;
    auto* enhancer = tk::open_window<PhotoEnhancer>(host(), photo, std::vector<imaging::Size> { { 225, 105 }, { 450, 155 } },
        [&](imaging::Image image, std::vector<FittedView> fitted) {
            received = std::move(image);
            views = std::move(fitted);
        });
    pump_for(250);
    tk::Toplevel window = enhancer->window();
    press(window, "✨ AUTO ENHANCE");
    press(window, "✓ APPLY SETTINGS");
    wait_for_worker(enhancer, window);
    EXPECT_FALSE(window.exists());
    ASSERT_TRUE(same(received, *enhance_photo(photo, AUTO_SETTINGS)));
    ASSERT_EQ(views.size(), 2u);
    for (const FittedView& view : views)
        EXPECT_TRUE(same(view.image, *fit_view(received, view.box))) << view.box.width << " x " << view.box.height;
    EXPECT_EQ(views[0].box, (imaging::Size { 225, 105 }));
    EXPECT_EQ(views[1].box, (imaging::Size { 450, 155 }));
}

TEST_F(Enhancer, ClosingWhileTheWorkerRunsDropsItsResult)
{
    PhotoEnhancer* enhancer = open(face(2000, 2000));
    tk::Toplevel window = enhancer->window();
    press(window, "✓ APPLY SETTINGS");
    close_box(window);
    pump_for(400);
    EXPECT_FALSE(window.exists());
    EXPECT_TRUE(m_received.empty());
    EXPECT_TRUE(dialogs().calls().empty());
}

} // namespace
