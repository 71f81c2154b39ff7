#include "print_studio/temp_print_files.hpp"

#include <system_error>

namespace kestrolane {

util::Result<std::string> temp_print_folder()
{
    return platform::private_temp_folder();
}

util::Result<platform::PrivateFile> create_temp_print_file(std::string_view prefix, std::time_t now)
{
    auto folder = temp_print_folder();
    if (!folder)
        return folder.error();
    return platform::create_private_file(*folder, prefix, PRINT_FILE_SUFFIX, now);
}

void secure_shred_file(const std::string& filepath)
{
    // The print has been sent already; a file we cannot shred now is met again by the next clean-up.
    (void)platform::shred_file(filepath);
}

util::Status schedule_shredding(std::string filepath, std::chrono::milliseconds delay)
{
    try {
        platform::schedule_shredding(std::move(filepath), delay);
    } catch (const std::system_error& error) {
        return util::Status::failure(std::string("Cannot start the shredding of the print file: ") + error.what());
    }
    return {};
}

util::Status cleanup_temp_prints(std::string_view prefix)
{
    // Without a private folder there is nothing of ours to shred; printing that needs a print file
    // says why when it is asked for, and nothing else depends on this.
    auto folder = temp_print_folder();
    if (!folder)
        return {};
    auto leftovers = platform::list_private_files(*folder, prefix, PRINT_FILE_SUFFIX);
    if (!leftovers)
        return leftovers.error();
    for (const std::string& path : *leftovers)
        secure_shred_file(path);
    return {};
}

} // namespace kestrolane
