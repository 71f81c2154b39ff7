// Print files where the user's own folders carry awkward names: a Devanagari account name, Tcl and
// shell syntax, a profile so deep that its path passes 260 characters. The private print folder is
// made inside (the runtime folder on Linux, the local application data on Windows), and a print
// file there is written, found by the clean-up's listing, and shredded; a job printed from there
// reaches the print server.
#include "awkward_file_names.hpp"
#include "print_spool.hpp"
#include "test_output.hpp"
#include "test_system.hpp"
#include "../platform/test_helpers.hpp"

#include "imaging/image.hpp"
#include "platform/files.hpp"
#include "platform/print_job.hpp"
#include "print_studio/temp_print_files.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrolane;
using namespace testing_support;

TEST(PrintFileNames, APrintFileUnderAnAwkwardUserFolderIsWrittenListedAndShredded)
{
    const std::filesystem::path base = test_output_folder("print-file-names");
    for (const AwkwardName& name : awkward_names()) {
        SCOPED_TRACE(name.label);
        std::filesystem::path user_folder = awkward_path(base, on_this_system(name), "");
        std::filesystem::create_directories(user_folder);
        kltest::ScopedEnv private_base(private_folder_base_variable(), util::utf8_of(user_folder));

        auto folder = temp_print_folder();
        ASSERT_TRUE(folder.ok()) << folder.message();
        EXPECT_EQ(util::path_from_utf8(*folder).parent_path(), user_folder);
        auto file = create_temp_print_file(PRINT_ENGINE_FILE_PREFIX, 1766400000);
        ASSERT_TRUE(file.ok()) << file.message();
        EXPECT_EQ(util::path_from_utf8(file->path).filename(), "kestrolane_fw_1766400000.pdf");
        ASSERT_TRUE(platform::write_all(file->fd, std::string_view("%PDF-1.4 the page")).ok());
        file->fd.reset();
        EXPECT_EQ(std::filesystem::file_size(util::path_from_utf8(file->path)), 17u);

        auto listed = platform::list_private_files(*folder, PRINT_ENGINE_CLEANUP_PREFIX, PRINT_FILE_SUFFIX);
        ASSERT_TRUE(listed.ok()) << listed.message();
        EXPECT_EQ(*listed, std::vector<std::string> { file->path });
        secure_shred_file(file->path);
        EXPECT_FALSE(std::filesystem::exists(util::path_from_utf8(file->path)));

        // A job spools its page there where the print system takes a file (CUPS); it reaches the queue.
        const SpoolQueue own_queue;
        const char* queue = own_queue.name().c_str();
        auto spool = print_spool_folder();
        if (!*queue || !spool)
            continue;
        SpoolWatch watch(*spool, queue);
        auto job = platform::PrintJob::open(queue);
        ASSERT_TRUE(job.ok()) << job.message();
        imaging::Image page(200, 200, imaging::Mode::L);
        ASSERT_TRUE(job->start("Kestrolane Secure Print").ok());
        util::Status drawn = job->draw_page(page, platform::Placement::at({ 0, 0, 200, 200 }));
        ASSERT_TRUE(drawn.ok()) << drawn.message();
        util::Status ended = job->end();
        ASSERT_TRUE(ended.ok()) << ended.message();
        EXPECT_TRUE(watch.next()) << "nothing reached " << queue;
        auto left = platform::list_private_files(*folder, "", "");
        ASSERT_TRUE(left.ok());
        std::erase_if(*left, [](const std::string& path) {
            std::string name = util::utf8_of(util::path_from_utf8(path).filename());
            return name == "." || name == "..";
        });
        EXPECT_TRUE(left->empty()) << "the job's spool file is gone: " << left->front();
    }
}
