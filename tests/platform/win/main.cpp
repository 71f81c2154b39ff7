// The Windows platform tests, and the child they start to see what arguments a started program gets.
#include "support.hpp"

#include <gtest/gtest.h>
#include <shellapi.h>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc >= 2 && kltest::win::narrow(argv[1]) == kltest::win::RECORD_ARGUMENTS)
        return kltest::win::record_arguments(argc, argv);
    LocalFree(argv);
    // gtest reads its own options from the narrow arguments, which are ASCII for it.
    int narrow_argc = __argc;
    testing::InitGoogleTest(&narrow_argc, __argv);
    return RUN_ALL_TESTS();
}
