#pragma once
// Message boxes and file dialogs. Windows never call Tk's dialogs directly but go through dialogs(),
// so that tests can answer them in order and read back every title and text.
#include "tk/widget.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {

enum class MessageKind { Info, Warning, Error, YesNo };

struct FileType {
    std::string label;                 // "PDF Files"
    // "*.pdf", "*.jpg", "*"; matched without regard to letter case (each window system's dialog is
    // handed the form that does so: window_system::dialog_pattern)
    std::vector<std::string> patterns;
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileType> file_types;
    std::string default_extension; // ".pdf", save dialogs
    std::string initial_file;      // save dialogs
    std::string initial_dir;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box; returns true for "yes" (YesNo) and for the OK of the others.
    virtual bool message(MessageKind kind, const std::string& title, const std::string& text, const Widget& parent) = 0;
    // The chosen path, or nothing when the operator cancelled.
    virtual std::optional<std::string> open_file(const FileDialogOptions& options, const Widget& parent) = 0;
    virtual std::optional<std::string> save_file(const FileDialogOptions& options, const Widget& parent) = 0;

    void show_info(const std::string& title, const std::string& text, const Widget& parent = {}) { message(MessageKind::Info, title, text, parent); }
    void show_warning(const std::string& title, const std::string& text, const Widget& parent = {}) { message(MessageKind::Warning, title, text, parent); }
    void show_error(const std::string& title, const std::string& text, const Widget& parent = {}) { message(MessageKind::Error, title, text, parent); }
    bool ask_yes_no(const std::string& title, const std::string& text, const Widget& parent = {}) { return message(MessageKind::YesNo, title, text, parent); }
};

// The dialogs in use: Tk's own unless a test installed others.
Dialogs& dialogs();
// Installs `replacement` (nullptr: back to Tk's own) and returns the previous one.
std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> replacement);

// Tk's message boxes and file dialogs.
class TkDialogs final : public Dialogs {
public:
    bool message(MessageKind kind, const std::string& title, const std::string& text, const Widget& parent) override;
    std::optional<std::string> open_file(const FileDialogOptions& options, const Widget& parent) override;
    std::optional<std::string> save_file(const FileDialogOptions& options, const Widget& parent) override;
};

} // namespace tk
