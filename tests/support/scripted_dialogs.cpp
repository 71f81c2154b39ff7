/*
 * Each dialog is first recorded in m_calls and then answered from the front of the m_answers
 * queue, so a call is on record even when no answer was queued for it.
 */
#include "scripted_dialogs.hpp"

namespace testing_support {

ScriptedDialogs::Answer ScriptedDialogs::next(bool default_yes)
{
    if (m_answers.empty())
        return Answer { default_yes, std::nullopt };
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

bool ScriptedDialogs::message(tk::MessageKind kind, const std::string& title, const std::string& text, const tk::Widget& parent)
{
    // The kind's number is the index here, so the entries have to keep the order of
    // tk::MessageKind.
    static constexpr DialogCall::Kind kinds[] = { DialogCall::Kind::Info, DialogCall::Kind::Warning, DialogCall::Kind::Error, DialogCall::Kind::YesNo };
    m_calls.push_back(DialogCall { kinds[static_cast<int>(kind)], title, text, {}, parent.path() });
    bool yes_no = kind == tk::MessageKind::YesNo;
    // An acknowledgement box also uses up a queued answer, though its result is true whatever that
    // answer says.
    Answer answer = next(!yes_no);
    return yes_no ? answer.yes : true;
}

std::optional<std::string> ScriptedDialogs::open_file(const tk::FileDialogOptions& options, const tk::Widget& parent)
{
    m_calls.push_back(DialogCall { DialogCall::Kind::OpenFile, options.title, "", options, parent.path() });
    return next(false).path;
}

std::optional<std::string> ScriptedDialogs::save_file(const tk::FileDialogOptions& options, const tk::Widget& parent)
{
    m_calls.push_back(DialogCall { DialogCall::Kind::SaveFile, options.title, "", options, parent.path() });
    return next(false).path;
}

} // namespace testing_support
