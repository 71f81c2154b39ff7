// Reads arbitrary bytes as the configuration file: every input parses to a value or to nothing,
// never a crash or an exception, and what parses writes back as text that reads as the same value
// (the store merges the file and writes it again at every save).
#include "print_studio/config_reader.hpp"
#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<kestrolane::ConfigRecord> value = kestrolane::parse_config_text(text);
    if (!value)
        return 0;
    if (value->is_object()) {
        for (const char* key : { "default_printer", "api_url" }) {
            auto found = value->find(key);
            if (found != value->end() && found->is_string())
                (void)utf8::trim_white_space(found->get_ref<const std::string&>());
        }
    }
    std::string written = value->dump(4);
    std::optional<kestrolane::ConfigRecord> again = kestrolane::parse_config_text(written);
    if (!again || *again != *value)
        std::abort();
    return 0;
}
