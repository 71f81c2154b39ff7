# kl_test_system: what the test fixtures need of the system (tools started, scratch folders, the
# environment), through posix_spawn or CreateProcess. The benchmarks use the fixtures too, and may be
# built without the tests, so both include this file.
if(NOT TARGET kl_test_system)
    if(WIN32)
        add_library(kl_test_system STATIC ${CMAKE_CURRENT_LIST_DIR}/win/test_system.cpp ${CMAKE_CURRENT_LIST_DIR}/win/background_child.cpp)
    else()
        add_library(kl_test_system STATIC ${CMAKE_CURRENT_LIST_DIR}/posix/test_system.cpp ${CMAKE_CURRENT_LIST_DIR}/posix/background_child.cpp)
    endif()
    target_include_directories(kl_test_system PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kl_test_system PRIVATE kl_platform)
endif()
