/*
 * Replaces the toolkit's dialogs with a double that records each message box together with the
 * default printer, the count of print files and the watched button's look at that instant. SetUp
 * installs the double, then a test opens one of two sheets, which fills win and button for the
 * later checks. The answers the double gives must be set before print is pressed, because it reads
 * them when a dialog is requested.
 */
#pragma once
// The print engine's test fixture: a sheet of the engine's own or the real A4 sheet, message boxes
// and save dialogs as a scripted double answers them, with what the print system and the print-file
// folder looked like at the moment each message showed.
#include "tk_harness.hpp"

#include "print_fixtures.hpp"
#include "sheet_test_support.hpp"

#include "platform/printers.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "print_studio/temp_print_files.hpp"
#include "test_system.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"

namespace engine_testing {

using namespace kestrolane;
using namespace print_fixtures;
using namespace testing_support;

class ObservingDialogs final : public tk::Dialogs {
public:
    struct Shown {
        DialogCall::Kind kind;
        std::string title, text, parent;
        std::optional<std::string> default_printer;
        std::size_t print_files = 0;
        std::string button_text, button_state; // of the watched button, when there is one
    };
    bool message(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Widget& parent) override
    {
        // A failed query and a system without a default printer are both recorded as nullopt, so a
        // test cannot tell them apart here.
        auto current = platform::default_printer();
        // The cast relies on tk::MessageKind and DialogCall::Kind giving the same numbers to the
        // same kinds.
        shown.push_back({ static_cast<DialogCall::Kind>(kind), title, text, parent.path(), current ? *current : std::nullopt, count_print_files() });
        if (watched.exists()) {
            shown.back().button_text = watched.cget("-text");
            shown.back().button_state = watched.cget("-state");
        }
        // The record is stored before the throw, so a box that fails to show still appears in
        // shown.
        if (title == throw_on)
            throw tk::Error("the message box could not be shown");
        return true;
    }
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override
    {
        save_options = options;
        save_parent = parent.path();
        return save_answer;
    }
    // A missing folder or a failed listing also counts as 0, so 0 alone does not prove that the
    // folder was read.
    static std::size_t count_print_files()
    {
        auto folder = temp_print_folder();
        if (!folder)
            return 0;
        auto files = platform::list_private_files(*folder, PRINT_ENGINE_FILE_PREFIX, PRINT_FILE_SUFFIX);
        return files ? files->size() : 0;
    }

    std::vector<Shown> shown;
    std::optional<std::string> save_answer;
    tk::FileDialogOptions save_options;
    std::string save_parent;
    std::string throw_on;
    tk::Button watched;
};

class Engine : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        // A skip in the base SetUp returns only from the base, so it is checked again here; boxes
        // then stays null.
        if (IsSkipped())
            return;
        auto observing = std::make_unique<ObservingDialogs>();
        // The raw pointer is taken before the move hands ownership away, and it is good only while
        // this double stays installed.
        boxes = observing.get();
        tk::set_dialogs(std::move(observing));
    }
    // A sheet of the engine's own: a window and its print button.
    void open_plain_sheet()
    {
        win = tk::Toplevel(host());
        button = tk::Button(win, { { "-text", PRINT_NOW_TEXT } });
        button.pack();
        pump();
    }
    void print_small_page(const PrintHost& host)
    {
        SecurePrintEngine::execute_print(win, button, PrintPage(card({ 10, 120, 200 }, false, 496, 702)), host);
        pump();
    }
    // The real A4 sheet with one pair, its "🖨️ PRINT NOW" pressed.
    void press_print_on_a4_sheet(PrintHost print_host)
    {
        PrintQueue cards;
        cards.push_back({ rounded_front(), back_side() });
        auto* sheet = tk::open_window<A4PrintPreviewStudio>(host(), SheetMode::Single, std::move(cards), "national_id", std::move(print_host));
        pump();
        // The handles are copied into the fixture, so checks after the print do not go through the
        // sheet object.
        win = sheet->window();
        button = find_by_text(win, PRINT_NOW_TEXT).as<tk::Button>();
        button.invoke();
        pump();
    }
    void expect_button_given_back() const
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(button.exists());
        EXPECT_EQ(button.cget("-text"), PRINT_NOW_TEXT);
        EXPECT_EQ(button.cget("-state"), "normal");
    }
    static PrintHost host_with(bool printer_support, std::chrono::milliseconds shred_delay = SHRED_DELAY)
    {
        PrintHost host = print_studio_host();
        host.printer_support = printer_support;
        host.shred_delay = shred_delay;
        return host;
    }
    static imaging::PdfInfo main_window_info()
    {
        return { .title = "Kestrolane Secure Document", .author = "None", .producer = "Kestrolane V2.0.0", .created = std::nullopt, .modified = std::nullopt };
    }

    ObservingDialogs* boxes = nullptr;
    sheet_support::TestConfig config;
    // scratch must be declared before private_base, which takes its path; members are destroyed in
    // reverse, so the variable's guard goes before the folder.
    kltest::ScratchFolder scratch { "engine" };
    kltest::ScopedEnv private_base { testing_support::private_folder_base_variable(), scratch.path() };
    tk::Toplevel win;
    tk::Button button;
};

} // namespace engine_testing
