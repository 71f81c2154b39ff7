#pragma once
// Tk widgets as C++ values: a Widget is the path name of a Tk window plus the operations every window
// shares. The classes below add what one kind of widget offers. Options are pairs of an option name and
// a value; a C++ callable as a value becomes a command owned by the widget.
#include "tk/callbacks.hpp"
#include "tk/word.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tk {

using Value = std::variant<std::string, int, double, Command, Word>;
struct Option {
    std::string name;
    Value value;
    Option(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    Option(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    Option(std::string n, int v) : name(std::move(n)), value(v) {}
    Option(std::string n, double v) : name(std::move(n)), value(v) {}
    Option(std::string n, Word v) : name(std::move(n)), value(std::move(v)) {}
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<void, F>>>
    Option(std::string n, F f) : name(std::move(n)), value(Command(std::move(f))) {}
};
using Options = std::vector<Option>;

class Widget {
public:
    Widget() = default;
    explicit Widget(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }
    bool empty() const { return m_path.empty(); }
    bool exists() const;
    explicit operator bool() const { return !empty() && exists(); }
    bool operator==(const Widget& other) const { return m_path == other.m_path; }

    // Runs "<path> <words...>", e.g. call({"invoke"}).
    Word call(const Words& words) const;
    std::string call_text(const Words& words) const;

    void configure(const Options& options) const;
    std::string cget(std::string_view option) const;

    void pack(const Options& options = {}) const;
    void grid(const Options& options = {}) const;
    void place(const Options& options = {}) const;
    void pack_forget() const;
    void grid_forget() const;
    void place_forget() const;
    // Column / row weights of this widget when it is a grid master.
    void grid_columnconfigure(int index, const Options& options) const;
    void grid_rowconfigure(int index, const Options& options) const;
    void pack_propagate(bool propagate) const;
    void grid_propagate(bool propagate) const;

    void bind(std::string_view sequence, Handler handler) const;
    void bind(std::string_view sequence, Command command) const;
    void bind_wheel(Handler handler) const;
    void unbind(std::string_view sequence) const;
    // Timers and kept objects owned by this widget.
    Timer after(int milliseconds, Command command) const;
    Timer after_idle(Command command) const;

    void focus_set() const;
    void destroy() const;
    void lift() const;

    // Window information (`winfo`).
    std::string widget_class() const;
    std::vector<Widget> children() const;
    Widget toplevel() const;
    int width() const;
    int height() const;
    int req_width() const;
    int req_height() const;
    int root_x() const;
    int root_y() const;
    int screen_width() const;
    int screen_height() const;
    bool is_mapped() const;
    bool is_viewable() const;

    // This window seen as a widget kind with more operations (a Canvas found among the children).
    template <class W>
    W as() const
    {
        W widget;
        static_cast<Widget&>(widget) = *this;
        return widget;
    }

    // A new, unused path name for a child of this widget.
    std::string child_path(std::string_view hint = "w") const;

protected:
    std::string m_path;
};

// Creates a widget of a Tk class command ("frame", "ttk::button", ...) under `parent`.
Widget create(std::string_view command, const Widget& parent, const Options& options = {});

Widget root();

// Turns options into words, registering callables as commands owned by `owner`.
Words option_words(const Options& options, std::string_view owner);

class Frame : public Widget {
public:
    Frame() = default;
    Frame(const Widget& parent, const Options& options = {});
};

class Label : public Widget {
public:
    Label() = default;
    Label(const Widget& parent, const Options& options = {});
};

// A classic Tk button (flat, with colours) or a themed one.
class Button : public Widget {
public:
    Button() = default;
    Button(const Widget& parent, const Options& options = {});
    void invoke() const;
    void set_state(std::string_view state) const { configure({ { "-state", std::string(state) } }); }
};

class ThemedButton : public Button {
public:
    ThemedButton(const Widget& parent, const Options& options = {});
};

class Entry : public Widget {
public:
    Entry() = default;
    Entry(const Widget& parent, const Options& options = {});
    std::string get() const;
    void set(std::string_view text) const; // replaces the whole content
    void insert(std::string_view index, std::string_view text) const;
    void erase(std::string_view first, std::string_view last = "") const;
};

class ThemedEntry : public Entry {
public:
    ThemedEntry(const Widget& parent, const Options& options = {});
};

class Checkbutton : public Button {
public:
    Checkbutton(const Widget& parent, const Options& options = {});
};

class Radiobutton : public Button {
public:
    Radiobutton(const Widget& parent, const Options& options = {});
};

// A themed combo box. Setting its value from C++ does not fire <<ComboboxSelected>>; call the handler.
class Combobox : public Widget {
public:
    Combobox() = default;
    Combobox(const Widget& parent, const Options& options = {});
    std::string get() const;
    void set(std::string_view value) const;
    int current() const; // index of the value among the values, -1 when it is none of them
    void set_current(int index) const;
    void set_values(const std::vector<std::string>& values) const;
    std::vector<std::string> values() const;
    void on_selected(Command command) const;
};

// A classic scale ("scale") or a themed one ("ttk::scale").
class Scale : public Widget {
public:
    Scale() = default;
    Scale(const Widget& parent, const Options& options = {}, bool themed = false);
    double get() const;
    void set(double value) const;
};

class Spinbox : public Widget {
public:
    Spinbox() = default;
    Spinbox(const Widget& parent, const Options& options = {});
    std::string get() const;
    void set(std::string_view text) const;
};

class ThemedSpinbox : public Spinbox {
public:
    ThemedSpinbox(const Widget& parent, const Options& options = {});
};

} // namespace tk
