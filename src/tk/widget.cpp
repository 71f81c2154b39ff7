/*
 * Each operation here becomes a list of words run as one Tcl command through tk::call. A Widget
 * holds only a path name, so copies of it address the same window. Options pass through
 * option_words, which swaps C++ callables for registered commands, and create splits its options
 * so that callables reach a window that already exists. Creation and Widget::configure both hand
 * label text on to follow_label_text, and the classic buttons add a step that keeps their active
 * colours in line with the normal ones.
 */
#include "tk/widget.hpp"

#include "tk/interpreter.hpp"
#include "tk/label_text_image.hpp"

#include <atomic>

namespace tk {

// Gives two words for each option, its name and then its value, in the order given. A Command is
// registered here and replaced by the word that register_command returns, so calling this has a
// side effect when callables are present.
Words option_words(const Options& options, std::string_view owner)
{
    Words words;
    words.reserve(options.size() * 2);
    for (const Option& option : options) {
        words.emplace_back(option.name);
        std::visit([&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Command>)
                words.emplace_back(register_command(value, owner));
            else
                words.emplace_back(value);
        }, option.value);
    }
    return words;
}

Widget root() { return Widget("."); }

// The counter is shared by every parent and only goes up, so a destroyed widget's name is not
// handed out again. With the counter at 4, a child of ".w1" with hint "w" becomes ".w1.w5". The
// root adds no prefix, which gives ".w5" and not "..w5".
std::string Widget::child_path(std::string_view hint) const
{
    static unsigned long counter = 0;
    std::string base = m_path == "." ? "" : m_path;
    return base + "." + std::string(hint) + std::to_string(++counter);
}

// The parent serves only to build the path, since Tk finds a window's parent from its name. For
// "frame" under the root the command is "frame .w1" followed by the plain options.
Widget create(std::string_view command, const Widget& parent, const Options& options)
{
    std::string path = parent.child_path();
    Options plain, callbacks;
    for (const Option& option : options)
        (std::holds_alternative<Command>(option.value) ? callbacks : plain).push_back(option);
    Words words { command, path };
    // No owner is needed here, because the options in plain hold no Command and nothing gets
    // registered.
    for (Word& word : option_words(plain, ""))
        words.push_back(std::move(word));
    tk::call(words);
    Widget widget(path);
    // Callables are registered once the widget exists, so that they die with it.
    if (!callbacks.empty())
        widget.configure(callbacks);
    // Only the four classic classes match; "ttk::button" and the other themed ones do not. The
    // last argument is true for creation, where Widget::configure passes false.
    if (command == "label" || command == "button" || command == "checkbutton" || command == "radiobutton")
        follow_label_text(widget, plain, true);
    return widget;
}

// The first test answers without running a command, so an empty Widget, or one asked before the
// interpreter is ready, gives false.
bool Widget::exists() const
{
    if (m_path.empty() || !initialized())
        return false;
    return tk::call_int({ "winfo", "exists", m_path }) != 0;
}

Word Widget::call(const Words& words) const
{
    Words all { m_path };
    all.insert(all.end(), words.begin(), words.end());
    return tk::call(all);
}

std::string Widget::call_text(const Words& words) const { return call(words).text(); }

// Not virtual: through a Widget reference or a qualified call this version runs, and Button's
// handling of active colours is skipped.
void Widget::configure(const Options& options) const
{
    Words words { m_path, "configure" };
    for (Word& word : option_words(options, m_path))
        words.push_back(std::move(word));
    tk::call(words);
    follow_label_text(*this, options, false);
}

std::string Widget::cget(std::string_view option) const { return call_text({ "cget", option }); }

static void manage(const char* manager, const std::string& path, const Options& options)
{
    Words words { manager, "configure", path };
    for (Word& word : option_words(options, path))
        words.push_back(std::move(word));
    tk::call(words);
}

void Widget::pack(const Options& options) const { manage("pack", m_path, options); }
void Widget::grid(const Options& options) const { manage("grid", m_path, options); }
void Widget::place(const Options& options) const { manage("place", m_path, options); }
void Widget::pack_forget() const { tk::call({ "pack", "forget", m_path }); }
void Widget::grid_forget() const { tk::call({ "grid", "forget", m_path }); }
void Widget::place_forget() const { tk::call({ "place", "forget", m_path }); }

// The widget is the grid master here, not the window being placed, and index is a column of its
// grid.
void Widget::grid_columnconfigure(int index, const Options& options) const
{
    Words words { "grid", "columnconfigure", m_path, index };
    for (Word& word : option_words(options, m_path))
        words.push_back(std::move(word));
    tk::call(words);
}

void Widget::grid_rowconfigure(int index, const Options& options) const
{
    Words words { "grid", "rowconfigure", m_path, index };
    for (Word& word : option_words(options, m_path))
        words.push_back(std::move(word));
    tk::call(words);
}

void Widget::pack_propagate(bool propagate) const { tk::call({ "pack", "propagate", m_path, propagate ? 1 : 0 }); }
void Widget::grid_propagate(bool propagate) const { tk::call({ "grid", "propagate", m_path, propagate ? 1 : 0 }); }

void Widget::bind(std::string_view sequence, Handler handler) const { tk::bind_event(m_path, sequence, std::move(handler), m_path); }
// Wraps the command in a handler that drops the event, so both overloads end in the same
// bind_event call with this widget as owner.
void Widget::bind(std::string_view sequence, Command command) const
{
    tk::bind_event(m_path, sequence, [command = std::move(command)](const Event&) { command(); }, m_path);
}
void Widget::bind_wheel(Handler handler) const { tk::bind_wheel(m_path, std::move(handler), m_path); }
void Widget::unbind(std::string_view sequence) const { tk::call({ "bind", m_path, sequence, "" }); }
Timer Widget::after(int milliseconds, Command command) const { return tk::after(milliseconds, std::move(command), m_path); }
Timer Widget::after_idle(Command command) const { return tk::after_idle(std::move(command), m_path); }

void Widget::focus_set() const { tk::call({ "focus", m_path }); }
// A second destroy, or one on an empty Widget, does nothing.
void Widget::destroy() const
{
    if (exists())
        tk::call({ "destroy", m_path });
}
void Widget::lift() const { tk::call({ "raise", m_path }); }

std::string Widget::widget_class() const { return tk::call_text({ "winfo", "class", m_path }); }

// Direct children only, as plain Widgets; as<W>() gives one its kind's operations.
std::vector<Widget> Widget::children() const
{
    std::vector<Widget> result;
    for (std::string& path : split_list(tk::call({ "winfo", "children", m_path }).object()))
        result.emplace_back(std::move(path));
    return result;
}

Widget Widget::toplevel() const { return Widget(tk::call_text({ "winfo", "toplevel", m_path })); }
// Tk reports 1 until the geometry manager has laid the window out; req_width gives the size the
// widget asks for.
int Widget::width() const { return tk::call_int({ "winfo", "width", m_path }); }
int Widget::height() const { return tk::call_int({ "winfo", "height", m_path }); }
int Widget::req_width() const { return tk::call_int({ "winfo", "reqwidth", m_path }); }
int Widget::req_height() const { return tk::call_int({ "winfo", "reqheight", m_path }); }
int Widget::root_x() const { return tk::call_int({ "winfo", "rootx", m_path }); }
int Widget::root_y() const { return tk::call_int({ "winfo", "rooty", m_path }); }
int Widget::screen_width() const { return tk::call_int({ "winfo", "screenwidth", m_path }); }
int Widget::screen_height() const { return tk::call_int({ "winfo", "screenheight", m_path }); }
bool Widget::is_mapped() const { return tk::call_int({ "winfo", "ismapped", m_path }) != 0; }
// Viewable also needs every ancestor up to the toplevel to be mapped, which is_mapped does not
// check.
bool Widget::is_viewable() const { return tk::call_int({ "winfo", "viewable", m_path }) != 0; }

Frame::Frame(const Widget& parent, const Options& options) : Widget(create("frame", parent, options)) {}
Label::Label(const Widget& parent, const Options& options) : Widget(create("label", parent, options)) {}
namespace {

// A colour option and the active one that goes with it; both spellings of each are accepted.
struct ColorPair {
    const char* option;
    const char* alias;
    const char* active;
};
// Both match_active_colors and Button::configure walk this table, so a pair added here takes
// effect at creation and afterwards.
constexpr ColorPair BUTTON_COLOR_PAIRS[] = {
    { "-background", "-bg", "-activebackground" },
    { "-foreground", "-fg", "-activeforeground" },
};

// Returns the first match, or null when there is none. The pointer goes into the caller's vector
// and holds only while that vector is unchanged.
const Option* find_option(const Options& options, std::string_view name, std::string_view alias = {})
{
    for (const Option& option : options) {
        if (option.name == name || (!alias.empty() && option.name == alias))
            return &option;
    }
    return nullptr;
}

} // namespace

Button::Button(const Widget& parent, const Options& options) : Widget(create("button", parent, options)) { match_active_colors(options); }
// The base is default-constructed and the path assigned afterwards, because Button's other
// constructor would create a classic button. Active colours are not matched, as ttk buttons lack
// those options.
ThemedButton::ThemedButton(const Widget& parent, const Options& options) { m_path = create("ttk::button", parent, options).path(); }
Checkbutton::Checkbutton(const Widget& parent, const Options& options)
{
    m_path = create("checkbutton", parent, options).path();
    match_active_colors(options);
}
Radiobutton::Radiobutton(const Widget& parent, const Options& options)
{
    m_path = create("radiobutton", parent, options).path();
    match_active_colors(options);
}

// Reads the normal colour back from Tk, so a default colour is copied as well as one given in the
// options. A button made with "-bg" red and no active background gets red for that too.
void Button::match_active_colors(const Options& options) const
{
    Options matched;
    for (const ColorPair& pair : BUTTON_COLOR_PAIRS) {
        if (!find_option(options, pair.active))
            matched.emplace_back(pair.active, cget(pair.option));
    }
    // Qualified, since the colours are settled and Button::configure would only compare them
    // again.
    if (!matched.empty())
        Widget::configure(matched);
}

// With background and active background both red, setting "-bg" to blue turns both blue; with a
// yellow active background, only the normal one changes. The colours are compared as text, and
// before the new ones are applied, while the old pair can still be read.
void Button::configure(const Options& options) const
{
    Options all = options;
    for (const ColorPair& pair : BUTTON_COLOR_PAIRS) {
        const Option* color = find_option(options, pair.option, pair.alias);
        if (!color || find_option(options, pair.active))
            continue;
        // Only active colours that were the button's own follow; chosen ones stay.
        if (cget(pair.active) == cget(pair.option)) {
            Option active = *color;
            active.name = pair.active;
            all.push_back(std::move(active));
        }
    }
    Widget::configure(all);
}

void Button::invoke() const { call({ "invoke" }); }

Entry::Entry(const Widget& parent, const Options& options) : Widget(create("entry", parent, options)) {}
ThemedEntry::ThemedEntry(const Widget& parent, const Options& options) { m_path = create("ttk::entry", parent, options).path(); }
std::string Entry::get() const { return call_text({ "get" }); }
// Two commands, so a variable linked to the entry is briefly empty in between. Tk ignores both
// while the entry is disabled or readonly.
void Entry::set(std::string_view text) const
{
    erase("0", "end");
    insert("0", text);
}
void Entry::insert(std::string_view index, std::string_view text) const { call({ "insert", index, text }); }
// Without last, only the character at first goes. The end is exclusive: erase("0", "3") on "hello"
// leaves "lo".
void Entry::erase(std::string_view first, std::string_view last) const
{
    if (last.empty())
        call({ "delete", first });
    else
        call({ "delete", first, last });
}

Combobox::Combobox(const Widget& parent, const Options& options) : Widget(create("ttk::combobox", parent, options)) {}
std::string Combobox::get() const { return call_text({ "get" }); }
void Combobox::set(std::string_view value) const { call({ "set", value }); }
int Combobox::current() const { return tk::call_int({ m_path, "current" }); }
void Combobox::set_current(int index) const { call({ "current", index }); }
// The values travel as one list word, so Tk takes them as a single option value; values() splits
// that list again.
void Combobox::set_values(const std::vector<std::string>& values) const
{
    Words list(values.begin(), values.end());
    configure({ { "-values", Word(list) } });
}
std::vector<std::string> Combobox::values() const { return split_list(call({ "cget", "-values" }).object()); }
void Combobox::on_selected(Command command) const { bind("<<ComboboxSelected>>", std::move(command)); }

Scale::Scale(const Widget& parent, const Options& options, bool themed)
    : Widget(create(themed ? "ttk::scale" : "scale", parent, options))
{
}
double Scale::get() const { return tk::call_double({ m_path, "get" }); }
void Scale::set(double value) const { call({ "set", value }); }

Spinbox::Spinbox(const Widget& parent, const Options& options) : Widget(create("spinbox", parent, options)) {}
ThemedSpinbox::ThemedSpinbox(const Widget& parent, const Options& options) { m_path = create("ttk::spinbox", parent, options).path(); }
std::string Spinbox::get() const { return call_text({ "get" }); }
// Repeats what Entry::set does with direct calls, as Spinbox does not derive from Entry.
void Spinbox::set(std::string_view text) const
{
    call({ "delete", "0", "end" });
    call({ "insert", "0", text });
}

} // namespace tk
