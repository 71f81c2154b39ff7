#pragma once
// A stand-in for the message boxes and file dialogs: answers them in the order the test queued the
// answers and records every call with its title and text.
#include "tk/dialogs.hpp"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct DialogCall {
    enum class Kind { Info, Warning, Error, YesNo, OpenFile, SaveFile } kind;
    std::string title;
    std::string text;     // message text; empty for file dialogs
    tk::FileDialogOptions file_options;
    std::string parent;
};

class ScriptedDialogs final : public tk::Dialogs {
public:
    // Answers, consumed in order by the next dialog of any kind.
    void answer_yes() { m_answers.push_back(Answer { true, std::nullopt }); }
    void answer_no() { m_answers.push_back(Answer { false, std::nullopt }); }
    void answer_file(std::string path) { m_answers.push_back(Answer { true, std::move(path) }); }
    void answer_cancel() { m_answers.push_back(Answer { false, std::nullopt }); }

    const std::vector<DialogCall>& calls() const { return m_calls; }
    std::size_t unanswered() const { return m_answers.size(); }
    void clear() { m_calls.clear(); m_answers.clear(); }

    bool message(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Widget& parent) override;
    std::optional<std::string> open_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override;
    std::optional<std::string> save_file(const tk::FileDialogOptions& options, const tk::Widget& parent) override;

private:
    struct Answer {
        bool yes;
        std::optional<std::string> path;
    };
    // Unscripted message boxes are acknowledged (OK / no); unscripted file dialogs are cancelled.
    Answer next(bool default_yes);
    std::deque<Answer> m_answers;
    std::vector<DialogCall> m_calls;
};

} // namespace testing_support
