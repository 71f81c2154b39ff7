// What the operator may pick by mistake as a PDF: a named pipe, a folder, a device. Each is refused
// at once as unreadable; a pipe is never waited on until someone writes to it.
#include "pdf/document.hpp"
#include "../platform/test_helpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST(DocumentInput, WhatIsNotARegularFileIsUnreadableAtOnce)
{
    kltest::ScratchFolder folder("pdf-input");
    ASSERT_EQ(mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder / "folder.pdf"));
    ASSERT_EQ(symlink("/dev/zero", (folder / "device.pdf").c_str()), 0);
    for (const char* name : { "pipe.pdf", "folder.pdf", "device.pdf" }) {
        SCOPED_TRACE(name);
        auto opened = pdf::Document::open(std::filesystem::path(folder / name));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(pdf::open_failure(opened.error()), pdf::OpenFailure::Unreadable);
        EXPECT_EQ(opened.message(), "Cannot read the file: it is not a regular file.");
    }
}
