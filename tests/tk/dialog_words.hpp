#pragma once
// The words Tk's file dialog command receives from tk::TkDialogs, caught by a stand-in put in its
// place for the length of one call (the real command is back afterwards).
#include "tk/callbacks.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "tk/word.hpp"

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// What `show` made TkDialogs hand to `command` ("tk_getOpenFile" or "tk_getSaveFile").
inline std::vector<std::string> dialog_words(const std::string& command, const std::function<void()>& show)
{
    std::vector<std::string> received;
    const std::string stand_in = tk::register_command(tk::ArgsCommand([&](const std::vector<std::string>& words) { received = words; }), "");
    const std::string saved = "::kl_test_saved_" + command;
    tk::call({ "rename", command, saved });
    tk::call({ "interp", "alias", "", command, "", stand_in });
    show();
    tk::call({ "interp", "alias", "", command, "" });
    tk::call({ "rename", saved, command });
    return received;
}

// The value that follows `option` in `words`, or "" when it is not there.
inline std::string option_value(const std::vector<std::string>& words, const std::string& option)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == option)
            return words[i + 1];
    return {};
}

// The patterns of each file type in a -filetypes value, as Tcl lists them.
inline std::vector<std::vector<std::string>> file_type_patterns(const std::string& file_types)
{
    std::vector<std::vector<std::string>> patterns;
    for (const std::string& type : tk::split_list(tk::Word(file_types).object())) {
        const std::vector<std::string> parts = tk::split_list(tk::Word(type).object());
        patterns.push_back(parts.size() == 2 ? tk::split_list(tk::Word(parts[1]).object()) : std::vector<std::string> {});
    }
    return patterns;
}

} // namespace testing_support
