#include "tk/scroll_column.hpp"

#include "tk/interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tk {

namespace {

// One wheel step or one arrow click moves the column by this many pixels; a page is the view.
constexpr int STEP_PX = 30;
constexpr int SCROLLBAR_WIDTH = 12;
constexpr const char* SCROLLBAR_COLOR = "#475569";

} // namespace

// The controls sit in a frame placed inside a clipping viewport at a negative y: the placer follows
// the frame's requested height by itself, so a column that grows or shrinks tells us through the
// frame's <Configure>, whatever scrolled state it is in.
ScrollColumn::ScrollColumn(const Widget& parent, const std::string& background)
    : Frame(parent, { { "-bg", background }, { "-bd", 0 }, { "-highlightthickness", 0 } })
{
    m_viewport = Frame(*this, { { "-bg", background }, { "-bd", 0 }, { "-highlightthickness", 0 }, { "-width", 1 }, { "-height", 1 } });
    m_viewport.pack({ { "-side", "left" }, { "-fill", "both" }, { "-expand", 1 } });
    m_content = Frame(m_viewport, { { "-bg", background } });
    m_content.place({ { "-x", 0 }, { "-y", 0 }, { "-relwidth", 1.0 } });
    // Flat and dark, in the slate of the panels; like the buttons it keeps its colour under the mouse.
    m_scrollbar = create("scrollbar", *this, { { "-orient", "vertical" }, { "-width", SCROLLBAR_WIDTH }, { "-bd", 0 },
                                                   { "-highlightthickness", 0 }, { "-relief", "flat" }, { "-bg", SCROLLBAR_COLOR },
                                                   { "-activebackground", SCROLLBAR_COLOR }, { "-troughcolor", background },
                                                   { "-elementborderwidth", 0 } });

    ScrollColumn self = *this;
    // The scroll bar speaks the yview protocol: "moveto fraction" or "scroll n units|pages".
    std::string yview = register_command(ArgsCommand([self](const std::vector<std::string>& args) {
        if (args.size() >= 2 && args[0] == "moveto") {
            self.scroll_to(static_cast<int>(std::lround(std::atof(args[1].c_str()) * self.m_content.req_height())));
        } else if (args.size() >= 3 && args[0] == "scroll") {
            int count = std::atoi(args[1].c_str());
            int step = args[2] == "pages" ? std::max(STEP_PX, self.m_viewport.height() - STEP_PX) : STEP_PX;
            self.scroll_to(self.offset() + count * step);
        }
    }), m_scrollbar.path());
    m_scrollbar.configure({ { "-command", yview } });
    m_content.bind("<Configure>", Command([self] { self.fit(); }));
    m_viewport.bind("<Configure>", Command([self] { self.fit(); }));

    m_wheel_tag = "ScrollColumn" + path();
    ScrollColumn column = *this;
    tk::bind_wheel(m_wheel_tag, [column](const Event& event) {
        if (column.overflows())
            column.scroll_to(column.offset() + (event.delta > 0 ? -STEP_PX : STEP_PX));
    }, path());
    follow_wheel();
}

void ScrollColumn::follow_wheel() const
{
    std::vector<Widget> pending { m_viewport };
    while (!pending.empty()) {
        Widget widget = pending.back();
        pending.pop_back();
        std::string cls = widget.widget_class();
        if (cls == "Frame" || cls == "Label") {
            std::vector<std::string> tags = split_list(tk::call({ "bindtags", widget.path() }).object());
            if (std::find(tags.begin(), tags.end(), m_wheel_tag) == tags.end()) {
                Words list(tags.begin(), tags.end());
                list.emplace_back(m_wheel_tag);
                tk::call({ "bindtags", widget.path(), Word(list) });
            }
        }
        for (Widget& child : widget.children())
            pending.push_back(std::move(child));
    }
}

bool ScrollColumn::overflows() const { return m_content.req_height() > m_viewport.height(); }

// Read from the placer rather than from the window, which moves only once the placer has run:
// several wheel steps before the next redraw each count.
int ScrollColumn::offset() const
{
    std::vector<std::string> info = split_list(tk::call({ "place", "info", m_content.path() }).object());
    for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
        if (info[i] == "-y")
            return -std::atoi(info[i + 1].c_str());
    }
    return 0;
}

void ScrollColumn::scroll_to(int offset) const
{
    int needed = m_content.req_height(), view = m_viewport.height();
    offset = std::clamp(offset, 0, std::max(0, needed - view));
    m_content.place({ { "-y", -offset } });
    if (needed > 0)
        m_scrollbar.call({ "set", static_cast<double>(offset) / needed, std::min(1.0, static_cast<double>(offset + view) / needed) });
}

void ScrollColumn::fit() const
{
    if (!m_viewport.exists())
        return;
    bool shown = !tk::call_text({ "winfo", "manager", m_scrollbar.path() }).empty();
    if (overflows() && !shown)
        m_scrollbar.pack({ { "-side", "right" }, { "-fill", "y" }, { "-before", m_viewport.path() } });
    else if (!overflows() && shown)
        m_scrollbar.pack_forget();
    // Keeps the view within the controls after they grew or shrank.
    scroll_to(offset());
}

} // namespace tk
