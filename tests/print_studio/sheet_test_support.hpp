#pragma once
// What the print sheet tests share: a configuration file of the test's own, a stand-in browser,
// and a print queue owner.
#include "print_studio/config_reader.hpp"
#include "print_studio/queue_owner.hpp"
#include "tk/interpreter.hpp"
#include "tk/widget.hpp"
#include "tk_harness.hpp"
#include "../platform/test_helpers.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace sheet_support {

// $APPDATA pointed at a folder of the test's own, with the configured printer written as asked.
class TestConfig {
public:
    void set_printer(const std::string& name) { write(kestrolane::ConfigRecord { { "default_printer", name } }.dump()); }
    void write(const std::string& text)
    {
        std::filesystem::create_directories(m_folder.path() + "/" + kestrolane::CONFIG_FOLDER_NAME);
        std::ofstream(m_folder.path() + "/" + kestrolane::CONFIG_FOLDER_NAME + "/" + kestrolane::CONFIG_FILE_NAME) << text;
    }

private:
    kltest::ScratchFolder m_folder { "print-config" };
    kltest::ScopedEnv m_appdata { "APPDATA", m_folder.path() };
};

// A stand-in xdg-open early in PATH that records the arguments of each call, one file per call.
class FakeBrowser {
public:
    FakeBrowser()
    {
        std::string script = bin.path() + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nf=\"" << bin.path() << "/call.$$\"\nprintf '%s\\n' \"$@\" > \"$f.part\"\nmv \"$f.part\" \"$f\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // The recorded calls, waiting up to a few seconds for `count` of them.
    std::vector<std::string> calls(std::size_t count) const
    {
        std::vector<std::string> found;
        for (int i = 0; i < 200; ++i) {
            found.clear();
            for (const auto& entry : std::filesystem::directory_iterator(bin.path())) {
                std::string name = entry.path().filename().string();
                if (name.starts_with("call.") && !name.ends_with(".part")) {
                    std::ifstream in(entry.path());
                    found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
            }
            if (found.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return found;
    }

    kltest::ScratchFolder bin { "fake-browser" };
    kltest::ScopedEnv path { "PATH", bin.path() + ":/usr/bin:/bin" };
};

// The main window as far as a sheet sees it.
class FakeOwner final : public kestrolane::QueueOwner {
public:
    explicit FakeOwner(tk::Toplevel root) : m_root(std::move(root)) {}
    const tk::Toplevel& root() const override { return m_root; }
    kestrolane::PrintQueue& shared_print_queue() override { return queue; }
    void update_queue_ui() override { ++redraws; }

    kestrolane::PrintQueue queue;
    int redraws = 0;

private:
    tk::Toplevel m_root;
};

// The sheet's window as laid out, one line a widget after the window's own background:
// class, text, font size and weight, colours, the button options, then where pack put it; a level
// of the window at a time, each in the order it was made.
inline std::vector<std::string> sheet_layout(const tk::Widget& win)
{
    auto pack = [](const tk::Widget& w, const char* option) {
        return tk::call_text({ "dict", "get", tk::call_text({ "pack", "info", w.path() }), option });
    };
    std::vector<std::string> lines { "window bg " + win.cget("-bg") };
    std::vector<tk::Widget> todo = win.children();
    for (std::size_t i = 0; i < todo.size(); ++i) {
        const tk::Widget& w = todo[i];
        std::string cls = w.widget_class(), line = cls;
        if (cls == "Label" || cls == "Button") {
            line += " \"" + w.cget("-text") + "\" " + testing_support::font_look(w) + " " + w.cget("-bg") + "/" + w.cget("-fg");
        } else {
            line += " " + w.cget("-bg");
        }
        if (cls == "Button")
            line += " pady " + w.cget("-pady") + " " + w.cget("-relief") + " " + w.cget("-cursor");
        if (cls == "Frame")
            line += " width " + w.cget("-width") + " padx " + w.cget("-padx") + " pady " + w.cget("-pady") + " propagate "
                + tk::call_text({ "pack", "propagate", w.path() });
        if (cls == "Canvas")
            line += " highlight " + w.cget("-highlightthickness");
        line += " | " + pack(w, "-side") + " fill " + pack(w, "-fill") + " expand " + pack(w, "-expand") + " padx " + pack(w, "-padx") + " pady "
            + pack(w, "-pady");
        lines.push_back(line);
        for (tk::Widget& child : w.children())
            todo.push_back(std::move(child));
    }
    return lines;
}

} // namespace sheet_support
