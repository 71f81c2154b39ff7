#pragma once
// What a family of windows looks like, as data: font roles, and the one flat button every tool
// window draws. A family keeps its colours, fonts and button looks in one table (its `*_look.hpp`
// or palette header) and its windows ask that table by role, so that the look is read in one
// place and the windows' code carries no colour or font literals.
#include "tk/widget.hpp"
#include "tk/word.hpp"

#include <optional>
#include <string_view>

namespace tk {

// A font by role: family as the windows name it (resolved by tk::font), size in points, style
// ("bold", "italic", "" for none).
struct Font {
    std::string_view family;
    int size = 9;
    std::string_view style;
};
// The Tk font description of a role (tk::font).
Word font(const Font& role);

// Everything about a flat button but its text, its colour and its command. What is absent is Tk's
// own default: Tk's padding, a width that fits the text. Under the pointer and pressed the button
// keeps its own colours (tk::Button).
struct FlatButtonLook {
    std::string_view foreground; // the text's colour
    Font font;
    std::optional<int> padx;
    std::optional<int> pady;
    std::optional<int> width;         // in characters
    bool hand_cursor = true;          // the pointer turns into a hand over it
    bool borderless = false;          // no border at all (-bd 0)
    bool focus_ring = true;           // false: no focus highlight ring round it (-highlightthickness 0)
    std::string_view anchor;          // where the text sits ("w": against the left edge); centred when empty

    // The same look at another width, or with another text colour.
    constexpr FlatButtonLook of_width(int characters) const
    {
        FlatButtonLook look = *this;
        look.width = characters;
        return look;
    }
    constexpr FlatButtonLook with_foreground(std::string_view colour) const
    {
        FlatButtonLook look = *this;
        look.foreground = colour;
        return look;
    }
};

// A flat (relief "flat") button of `look` on `parent` in `background`, not yet placed.
Button flat_button(const Widget& parent, std::string_view text, std::string_view background, const FlatButtonLook& look, Command command);

} // namespace tk
