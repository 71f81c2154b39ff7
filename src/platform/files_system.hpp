#pragma once
// The few system calls behind files.hpp that differ between the systems, each said in the program's
// terms; each system's files.cpp supplies them (with open_for_reading and append_to_own_file, which
// are system calls through and through). The rest — reading to a limit, writing in full, and the
// whole course of a save: look at the target, make the temporary file afresh, write, flush, put it
// in place, and remove it on every failure — is written once over them, in files_core.cpp.
// Internal to the platform layer.
#include "platform/files.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace platform::detail {

// The characters that end the folder's part of a path.
extern const char* const PATH_SEPARATORS;

// The path as the system shows paths to the operator.
std::string shown_path(const std::string& path);

// "Cannot <verb> <path>: <reason>.", the path as the system shows it.
util::Error cannot(const std::string& verb, const std::string& path, const std::string& reason);

// A file refused for reading, and why.
ReadableFile refused(ReadFault fault, std::string reason);

void close_descriptor(int fd);

// Reads up to `size` bytes, going on after an interruption: how many (0 at the end), or -1 with the
// system's words in `reason`.
long long read_some(int fd, std::uint8_t* buffer, std::size_t size, std::string& reason);

// Writes some of `size` bytes, going on after an interruption: how many, or -1 with `reason`.
long long write_some(int fd, const std::uint8_t* bytes, std::size_t size, std::string& reason);

// A C stream reading ("rb") from the descriptor, which it then owns; null with errno set when there
// is none, the descriptor left open.
std::FILE* stream_over(int fd);

// What is at the path a save would replace, learnt without opening it as a file (so a named pipe
// or a device never blocks).
struct SaveTarget {
    enum class Kind { Missing, Regular, Folder, NotRegular, Unknown };
    Kind kind = Kind::Missing;
    bool read_only = false; // a regular file marked so
    std::string reason;     // why nothing could be learnt (Unknown), in the system's words
    // Gives the new file what it keeps of a regular file it replaces (empty where the system
    // passes that on when the file is put in place); fails with the system's words.
    std::function<util::Status(const UniqueFd&)> pass_on;
};
SaveTarget look_at_target(const std::string& target);

// A file made afresh at `path`: never one that was there, never through a link. `replaces` says
// whether a regular file is being replaced, whose own permissions the new file will take.
struct NewFile {
    UniqueFd fd;
    bool name_taken = false; // something had that name already
    std::string reason;      // the system's words when there is no file
};
NewFile create_afresh(const std::string& path, NewFileMode mode, bool replaces);

// Removes the file at `path`; nothing there is no failure.
util::Status remove_file(const std::string& path);

// Puts the written bytes on the disk and closes the file (`target` names it in the system's words).
util::Status flush_and_close(UniqueFd& fd, const std::string& target);

// Renames the complete temporary file over the target, which keeps what the system keeps of it. A
// target found read-only now is left alone when `read_only` says so.
struct Placement {
    enum class Result { Done, ReadOnly, Failed };
    Result result = Result::Done;
    std::string reason; // Failed: the system's words
};
Placement put_in_place(const std::string& temporary, const std::string& target, ReadOnlyTarget read_only);

} // namespace platform::detail
