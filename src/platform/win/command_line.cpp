/*
 * Builds text that another parser will take apart again, so each function follows its reader's
 * escaping rules. command_line writes the program name by its own rule and passes the other
 * arguments through quote_argument; powershell_literal stands apart.
 */
#include "platform/win/command_line.hpp"

namespace platform::win {

std::string quote_argument(std::string_view argument, bool always)
{
    // An empty argument is quoted as well, or it would vanish between the spaces.
    if (!always && !argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    // A run of backslashes is held back until the next character settles how many to write: a\"b
    // becomes "a\\\"b", while a b\c only gains the outer quotes.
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
            if (blank)
                line += '"';
            line += argv[0];
            if (blank)
                line += '"';
        } else {
            line += ' ';
            line += quote_argument(argv[i]);
        }
    }
    return line;
}

std::string powershell_literal(std::string_view text)
{
    static constexpr std::string_view QUOTES[] = { "'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B" };
    std::string literal = "'";
    // Goes byte by byte through UTF-8; the typographic quotes are three bytes long and are copied
    // whole. it's becomes 'it''s'.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        for (std::string_view quote : QUOTES) {
            if (text.substr(i).starts_with(quote)) {
                literal += quote; // doubled: the copy below is the second
                length = quote.size();
                break;
            }
        }
        literal += text.substr(i, length);
        i += length;
    }
    return literal + "'";
}

} // namespace platform::win
