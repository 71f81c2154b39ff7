#pragma once
// A card workspace under Xvfb with card PDFs of the test's own, and the real "🔒 Security Check"
// dialog found on the screen the way an operator would meet it.
#include "card_pdf_fixtures.hpp"
#include "tk_harness.hpp"

#include "imaging/pixel_maps.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "workspaces/card_workspace.hpp"
#include "workspaces/security_check_dialog.hpp"

#include <filesystem>
#include <string>

namespace workspace_testing {

using namespace testing_support;

inline constexpr const char* PASSWORD = "RAVI1990";

enum class CardFile { Plain, Aes256, Rc4, Damaged, NotPdf, Missing, HugePage };

// Writes a card file of the kind into `dir` and returns its path.
inline std::filesystem::path make_card_file(const pdf_fixtures::TempDir& dir, const std::string& name, CardFile kind,
    const card_fixtures::Rgb& person = card_fixtures::PERSON_A)
{
    std::filesystem::path path = dir / name;
    std::filesystem::path plain = dir / ("plain-" + name);
    switch (kind) {
    case CardFile::Plain:
        pdf_fixtures::write_file(path, card_fixtures::card_pdf(person));
        break;
    case CardFile::Aes256:
    case CardFile::Rc4:
        pdf_fixtures::write_file(plain, card_fixtures::card_pdf(person));
        pdf_fixtures::encrypt(plain, path, kind == CardFile::Aes256 ? pdf_fixtures::Cipher::Aes256 : pdf_fixtures::Cipher::Rc4_128,
            PASSWORD, "owner-" + std::string(PASSWORD));
        break;
    case CardFile::Damaged:
        pdf_fixtures::write_file(path, "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n\x01\x02 garbage xref 0 0\n%%EOF");
        break;
    case CardFile::NotPdf:
        pdf_fixtures::write_file(path, "Dear citizen, your Aadhaar is attached.\n");
        break;
    case CardFile::Missing:
        break;
    case CardFile::HugePage:
        // Opens, but its page is far too large to render at the workspace's scale.
        pdf_fixtures::write_file(path, card_fixtures::card_pdf(person, 14400, 14400));
        break;
    }
    return path;
}

// The open "🔒 Security Check" dialog, or an empty widget.
inline tk::Toplevel security_dialog()
{
    for (const tk::Widget& widget : descendants(tk::root()))
        if (widget.widget_class() == "Toplevel" && tk::call_text({ "wm", "title", widget.path() }) == kestrolane::SECURITY_CHECK_TITLE)
            return widget.as<tk::Toplevel>();
    return {};
}

inline tk::Entry password_entry(const tk::Widget& dialog)
{
    for (const tk::Widget& widget : descendants(dialog))
        if (widget.widget_class() == "TEntry")
            return widget.as<tk::Entry>();
    return {};
}

// Records what the entry holds each time a window is about to be destroyed (the widgets are still
// alive then; at <Destroy> a themed entry can no longer be read). Ends with the object.
class EntryAtDestroy {
public:
    EntryAtDestroy(const tk::Entry& entry, const tk::Widget& owner)
    {
        m_command = tk::register_command(tk::ArgsCommand([this, path = entry.path()](const std::vector<std::string>&) {
            if (auto text = tk::try_call({ path, "get" }); text.ok())
                seen.push_back(*text);
        }), owner.path());
        tk::call({ "trace", "add", "execution", "destroy", "enter", m_command });
    }
    ~EntryAtDestroy() { (void)tk::try_call({ "trace", "remove", "execution", "destroy", "enter", m_command }); }
    std::vector<std::string> seen;

private:
    std::string m_command;
};

// Return pressed in a widget: key events go to the window with the keyboard focus, which another
// program on the same display may hold, so the widget takes it first.
inline void press_return(const tk::Widget& widget)
{
    testing_support::press_key(widget, "Return");
}

// Types into the dialog's entry and presses "Unlock", or Return in the entry.
inline void unlock_with(const std::string& password, bool with_return_key = false)
{
    tk::Toplevel dialog = security_dialog();
    ASSERT_FALSE(dialog.empty()) << "no Security Check dialog on the screen";
    tk::Entry entry = password_entry(dialog);
    ASSERT_FALSE(entry.empty());
    type_into(entry, password);
    if (with_return_key)
        press_return(entry);
    else
        press(dialog, "Unlock");
    pump();
}

// The colour of a side at a point given as fractions of its size.
inline imaging::Color colour_at(const imaging::Image& side, double fx, double fy)
{
    return *imaging::read_pixel(side, static_cast<int>(side.width() * fx), static_cast<int>(side.height() * fy));
}

// Whether a side's photo shows this person (within rendering tolerance).
inline bool shows_person(const imaging::Image& front, const card_fixtures::Rgb& person)
{
    const auto& photo = card_fixtures::PHOTO_IN_FRONT;
    imaging::Color c = colour_at(front, (photo.left + photo.right) / 2, (photo.top + photo.bottom) / 2);
    auto near = [](int value, double expected) { return std::abs(value - expected * 255) < 30; };
    return near(c.r, person.r) && near(c.g, person.g) && near(c.b, person.b);
}

// Whether a back's bar shows this person.
inline bool back_shows_person(const imaging::Image& back, const card_fixtures::Rgb& person)
{
    imaging::Color c = colour_at(back, 0.7, 0.14);
    auto near = [](int value, double expected) { return std::abs(value - expected * 255) < 30; };
    return near(c.r, person.r) && near(c.g, person.g) && near(c.b, person.b);
}

// Whether a colour is a fixture colour, within rendering tolerance.
inline bool looks_like(const imaging::Color& c, const card_fixtures::Rgb& expected)
{
    auto close = [](int value, double wanted) { return std::abs(value - wanted * 255) < 30; };
    return close(c.r, expected.r) && close(c.g, expected.g) && close(c.b, expected.b);
}

// The colour of a side in the middle of a part of it given as fractions.
inline imaging::Color colour_in_middle(const imaging::Image& side, const card_fixtures::PageArea& inner)
{
    return colour_at(side, (inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2);
}

// Writes `pdf` as `dir / name`, locked with AES-256 and PASSWORD when asked, and returns its path.
inline std::filesystem::path write_card_pdf(const pdf_fixtures::TempDir& dir, const std::string& name, const std::string& pdf,
    bool encrypted)
{
    std::filesystem::path path = dir / name;
    if (!encrypted) {
        pdf_fixtures::write_file(path, pdf);
        return path;
    }
    std::filesystem::path plain = dir / ("plain-" + name);
    pdf_fixtures::write_file(plain, pdf);
    pdf_fixtures::encrypt(plain, path, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner-" + std::string(PASSWORD));
    return path;
}

// One message box as a test expects it.
struct ExpectedMessage {
    DialogCall::Kind kind;
    const char* title;
    const char* text;
};

// The message boxes `seen` are exactly `expected`, in order.
inline void expect_messages(const std::vector<DialogCall>& seen, const std::vector<ExpectedMessage>& expected)
{
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].title, expected[i].title) << i;
        EXPECT_EQ(seen[i].text, expected[i].text) << i;
    }
}

// Types into the dialog's entry and presses its "Unlock Document" button.
inline void unlock_document_with(const std::string& password)
{
    tk::Toplevel dialog = security_dialog();
    ASSERT_FALSE(dialog.empty()) << "no Security Check dialog on the screen";
    type_into(password_entry(dialog), password);
    press(dialog, "Unlock Document");
    pump();
}

} // namespace workspace_testing
