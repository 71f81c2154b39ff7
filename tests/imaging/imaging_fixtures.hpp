#pragma once
// Small images and helpers shared by the imaging tests.
#include "test_output.hpp"
#include "test_system.hpp"
#include "imaging/image.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging::testing {

// A deterministic image whose every channel value differs from its neighbours'.
inline Image make_pattern(int width, int height, Mode mode)
{
    Image image(width, height, mode);
    for (std::size_t i = 0; i < image.byte_size(); ++i)
        image.data()[i] = static_cast<std::uint8_t>((i * 37 + (i / 7) * 11) & 0xFF);
    return image;
}

inline bool same_pixels(const Image& a, const Image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.mode() != b.mode())
        return false;
    for (std::size_t i = 0; i < a.byte_size(); ++i)
        if (a.data()[i] != b.data()[i])
            return false;
    return true;
}

// Runs a program with an argument vector (no shell) and returns what it printed on standard output.
inline std::string run_program(const std::vector<std::string>& argv) { return testing_support::run_child(argv).output; }

// The running test's own folder: tests run as parallel processes.
inline std::string output_dir() { return testing_support::test_output_folder("imaging").string(); }

} // namespace imaging::testing
