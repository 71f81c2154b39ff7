/*
 * Shows Tk's message boxes and file dialogs through one replaceable Dialogs object. A file request
 * is built as a Tcl command by file_dialog_words, run by chosen, and comes back as a native path
 * or nothing. The current object sits in a function-local static that dialogs() reads and
 * set_dialogs() swaps.
 */
#include "tk/dialogs.hpp"

#include "tk/interpreter.hpp"
#include "tk/window_system.hpp"

namespace tk {
namespace {

// Returns the pointer by reference so that set_dialogs can replace it; the first call creates Tk's
// own dialogs.
std::unique_ptr<Dialogs>& installed()
{
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<TkDialogs>();
    return dialogs;
}

// Builds the nested list Tk expects: one {label {patterns}} pair for each type, so "Images" with
// two patterns becomes a label followed by a two-element list.
Word file_types_word(const std::vector<FileType>& types)
{
    Words list;
    for (const FileType& type : types) {
        Words patterns;
        for (const std::string& pattern : type.patterns)
            patterns.emplace_back(window_system::dialog_pattern(pattern));
        list.push_back(Word({ type.label, Word(patterns) }));
    }
    return Word(list);
}

Words file_dialog_words(const char* command, const FileDialogOptions& options, const Widget& parent)
{
    Words words { command };
    if (!options.title.empty())
        words.insert(words.end(), { "-title", options.title });
    if (!options.file_types.empty())
        words.insert(words.end(), { "-filetypes", file_types_word(options.file_types) });
    if (!options.default_extension.empty())
        words.insert(words.end(), { "-defaultextension", options.default_extension });
    if (!options.initial_file.empty())
        words.insert(words.end(), { "-initialfile", options.initial_file });
    if (!options.initial_dir.empty())
        words.insert(words.end(), { "-initialdir", options.initial_dir });
    // Tk raises an error for a parent window that no longer exists, so the option is left out
    // then.
    if (!parent.empty() && parent.exists())
        words.insert(words.end(), { "-parent", parent.path() });
    return words;
}

std::optional<std::string> chosen(const Words& words)
{
    std::string path = call_text(words);
    if (path.empty())
        return std::nullopt;
    // Tk answers with "/" on every system; the operator reads the path in messages, and in the
    // system's own form ("C:\Users\...\card.pdf" on Windows). The dialog's answer is always
    // absolute, so Tcl's "~" expansion never applies to it.
    return call_text({ "file", "nativename", path });
}

} // namespace

Dialogs& dialogs() { return *installed(); }

std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> replacement)
{
    // The old object is moved out first, since assigning over it would destroy it. A reference
    // obtained earlier from dialogs() stays valid only while the caller keeps the returned
    // pointer.
    auto previous = std::move(installed());
    installed() = replacement ? std::move(replacement) : std::make_unique<TkDialogs>();
    return previous;
}

bool TkDialogs::message(MessageKind kind, const std::string& title, const std::string& text, const Widget& parent)
{
    const char* icon = kind == MessageKind::Info ? "info" : kind == MessageKind::Warning ? "warning" : kind == MessageKind::Error ? "error" : "question";
    Words words { "tk_messageBox", "-icon", icon, "-type", kind == MessageKind::YesNo ? "yesno" : "ok", "-title", title, "-message", text };
    if (!parent.empty() && parent.exists())
        words.insert(words.end(), { "-parent", parent.path() });
    std::string answer = call_text(words);
    // Only YesNo depends on the answer: "no" gives false, while the single-button boxes give true
    // however they were closed.
    return kind == MessageKind::YesNo ? answer == "yes" : true;
}

std::optional<std::string> TkDialogs::open_file(const FileDialogOptions& options, const Widget& parent)
{
    return chosen(file_dialog_words("tk_getOpenFile", options, parent));
}

std::optional<std::string> TkDialogs::save_file(const FileDialogOptions& options, const Widget& parent)
{
    return chosen(file_dialog_words("tk_getSaveFile", options, parent));
}

} // namespace tk
