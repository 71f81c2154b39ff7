#pragma once
// What the print sheet tests share: a configuration file of the test's own, a stand-in browser,
// and a print queue owner.
#include "print_studio/config_reader.hpp"
#include "print_studio/queue_owner.hpp"
#include "../platform/test_helpers.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

} // namespace sheet_support
