// Reads arbitrary bytes as the data of a file drop: every input splits into paths or into a message
// for the operator, never a crash, an exception or an evaluation. Three properties hold beyond that:
// - the paths of a split, joined again as a list, split into the same paths (what the extension hands
//   over and what we take from it agree);
// - any names at all (the input cut at its line breaks), joined as a list the way the extension
//   joins the files of a drop, split back into themselves: braces, quotes, backslashes, brackets and
//   dollars in a name never change it;
// - the byte-per-character form in which a name arrives turns back into the name's own bytes.
#include "tk/file_drop.hpp"
#include "tk/word.hpp"
#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace {

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

std::vector<std::string> split_again(const std::vector<std::string>& words)
{
    tk::Words list;
    list.reserve(words.size());
    for (const std::string& word : words)
        list.emplace_back(word);
    util::Result<std::vector<std::string>> again = tk::split_drop_data(tk::Word(list).text());
    if (!again)
        std::abort();
    return std::move(again).value();
}

} // namespace

// The program starts Tcl's library before any Tcl object is made (tk::initialize); the fuzzer does the
// same, so that the library's allocator and encodings are set up as they are in the program.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Tcl_FindExecutable(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Drop data reaches the program from the toolkit, as the text of a Tcl value: always well-formed
    // UTF-8. Malformed bytes are replaced as the program's own reading of such text would.
    const std::string input = utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view text(input);

    util::Result<std::vector<std::string>> words = tk::split_drop_data(text);
    if (words) {
        for (const std::string& word : *words)
            if (has_nul(word))
                std::abort();
        if (split_again(*words) != *words)
            std::abort();
    } else if (words.message().empty()) {
        std::abort();
    }

    // Tcl keeps its own forms of NUL and of characters beyond the BMP; a name is compared in the form
    // the program reads it back in, and a name holding a NUL is no file name.
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        std::string name = tk::from_tcl(piece.data(), static_cast<int>(piece.size()));
        if (!has_nul(name))
            names.push_back(std::move(name));
        start = end + 1;
    }
    if (split_again(names) != names)
        std::abort();

    std::string escaped;
    for (unsigned char byte : text) {
        if (byte < 0x80) {
            escaped += static_cast<char>(byte);
        } else {
            escaped += static_cast<char>(0xC0 | (byte >> 6));
            escaped += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    if (tk::dropped_file_name(escaped) != text)
        std::abort();
    return 0;
}
