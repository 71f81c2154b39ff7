# Every third-party library the layers link, as imported targets named deps::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The Windows build links the libraries that scripts/build-windows cross-built into one prefix; the
# toolchain file points pkg-config and the find_* calls at it alone. All are static except Tcl/Tk.
# Printing goes through the spooler and text through Tk's own GDI shaping, so CUPS, Pango and X11
# stand empty there: the targets that name them link nothing.
if(WIN32)
    pkg_check_modules(TK REQUIRED IMPORTED_TARGET tk)
    pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
    # libcurl.pc does not say that the library is the static one, which its header must know.
    set_property(TARGET PkgConfig::CURL APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
    pkg_check_modules(MUPDF_THIRD REQUIRED IMPORTED_TARGET freetype2 harfbuzz libopenjp2 libjpeg zlib)
    pkg_check_modules(PICTOGRAPH_FONTS REQUIRED IMPORTED_TARGET harfbuzz freetype2)
    find_package(nlohmann_json 3.11 REQUIRED)

    find_library(MUPDF_LIBRARY mupdf REQUIRED)
    find_library(MUPDF_THIRD_LIBRARY mupdf-third REQUIRED)
    find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)
    add_library(deps_mupdf INTERFACE)
    target_link_libraries(deps_mupdf INTERFACE
        ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY} ${JBIG2DEC_LIBRARY} PkgConfig::MUPDF_THIRD)
    target_compile_definitions(deps_mupdf INTERFACE OPJ_STATIC)
    add_library(deps::mupdf ALIAS deps_mupdf)

    find_package(PNG REQUIRED)
    find_package(ZLIB REQUIRED)

    add_library(deps_cups INTERFACE)
    add_library(deps::cups ALIAS deps_cups)
    add_library(PkgConfig::X11 INTERFACE IMPORTED)
    add_library(PkgConfig::PANGOCAIRO INTERFACE IMPORTED)
    add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
    return()
endif()

pkg_check_modules(TK REQUIRED IMPORTED_TARGET tk)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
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
