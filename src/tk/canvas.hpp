#pragma once
// The canvas and its items: images, lines, rectangles, ovals and text.
#include "tk/widget.hpp"

#include <array>
#include <optional>

namespace tk {

class Canvas : public Widget {
public:
    using Item = int;
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    Canvas() = default;
    Canvas(const Widget& parent, const Options& options = {});

    Item create_image(double x, double y, const Options& options) const;
    Item create_line(const std::vector<double>& coords, const Options& options = {}) const;
    Item create_rectangle(double x1, double y1, double x2, double y2, const Options& options = {}) const;
    Item create_oval(double x1, double y1, double x2, double y2, const Options& options = {}) const;
    Item create_text(double x, double y, const Options& options) const;

    // Item operations take an item id or a tag ("all", "crop").
    void coords(const Word& item, const std::vector<double>& coords) const;
    std::vector<double> coords(const Word& item) const;
    void itemconfigure(const Word& item, const Options& options) const;
    std::string itemcget(const Word& item, std::string_view option) const;
    void erase(const Word& item) const; // `delete`
    void move(const Word& item, double dx, double dy) const;
    void raise(const Word& item) const;
    void lower(const Word& item) const;
    std::optional<Box> bbox(const Word& item) const;
    std::vector<Item> find_all() const;
    std::vector<Item> find_withtag(const Word& tag) const;
    std::string type(Item item) const;
    void tag_bind(const Word& item, std::string_view sequence, Handler handler) const;

    // Scrolling: the canvas coordinate under a window coordinate.
    double canvasx(double x) const;
    double canvasy(double y) const;
};

} // namespace tk
