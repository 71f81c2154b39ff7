# Every third-party library the layers link, as imported targets named deps::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(TK REQUIRED IMPORTED_TARGET tk)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(nlohmann_json 3.11 REQUIRED)

# Debian's mupdf.pc is incomplete and the library is static: list what it needs by hand.
add_library(deps_mupdf INTERFACE)
target_link_libraries(deps_mupdf INTERFACE
    mupdf mupdf-third mujs gumbo jbig2dec openjp2 jpeg z freetype harfbuzz m)
add_library(deps::mupdf ALIAS deps_mupdf)

# CUPS: cups-config gives the flags.
execute_process(COMMAND cups-config --libs OUTPUT_VARIABLE CUPS_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(CUPS_LIBS UNIX_COMMAND "${CUPS_LIBS}")
add_library(deps_cups INTERFACE)
target_link_libraries(deps_cups INTERFACE ${CUPS_LIBS})
add_library(deps::cups ALIAS deps_cups)
