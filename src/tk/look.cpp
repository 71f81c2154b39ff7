/*
 * Turns the look tables' plain data into Tk terms: a font role into a font description, and a
 * button look into an option list that grows only where the look departs from Tk's defaults.
 */
#include "tk/look.hpp"

#include "tk/interpreter.hpp"

namespace tk {

// Three arguments select the overload in interpreter.cpp, which resolves the family and holds the
// font open, so this does not recurse.
Word font(const Font& role) { return font(role.family, role.size, role.style); }

Button flat_button(const Widget& parent, std::string_view text, std::string_view background, const FlatButtonLook& look, Command command)
{
    Options options { { "-text", std::string(text) }, { "-bg", std::string(background) }, { "-fg", std::string(look.foreground) },
        { "-relief", "flat" }, { "-font", font(look.font) }, { "-command", std::move(command) } };
    if (look.borderless)
        options.emplace_back("-bd", 0);
    if (!look.focus_ring)
        options.emplace_back("-highlightthickness", 0);
    if (!look.anchor.empty())
        options.emplace_back("-anchor", std::string(look.anchor));
    if (look.hand_cursor)
        options.emplace_back("-cursor", "hand2");
    // Tests presence, not value: a padx of 0 still goes out as "-padx 0".
    if (look.padx)
        options.emplace_back("-padx", *look.padx);
    if (look.pady)
        options.emplace_back("-pady", *look.pady);
    if (look.width)
        options.emplace_back("-width", *look.width);
    return Button(parent, options);
}

} // namespace tk
