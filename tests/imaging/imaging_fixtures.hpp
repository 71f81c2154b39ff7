#pragma once
// Small images and helpers shared by the imaging tests.
#include "imaging/image.hpp"

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
inline std::string run_program(const std::vector<std::string>& argv)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return output;
}

inline std::string output_dir()
{
    std::string dir = KL_TEST_OUTPUT_DIR "/imaging";
    run_program({ "mkdir", "-p", dir });
    return dir;
}

} // namespace imaging::testing
