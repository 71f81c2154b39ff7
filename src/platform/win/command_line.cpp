#include "platform/win/command_line.hpp"

namespace platform::win {

std::string quote_argument(std::string_view argument, bool always)
{
    if (!always && !argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal except before a quote, where each pair stands for one.
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote they would escape it: doubled, they stay backslashes.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string command_line(const std::vector<std::string>& argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i == 0) {
            bool blank = argv[0].find_first_of(" \t") != std::string::npos;
            line += blank ? "\"" + argv[0] + "\"" : argv[0];
        } else {
            line += " " + quote_argument(argv[i]);
        }
    }
    return line;
}

} // namespace platform::win
