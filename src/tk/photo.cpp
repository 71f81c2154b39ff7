/*
 * Ties one C++ object to one Tk photo image and copies pixels between that image and an
 * imaging::Image. Construction has Tk create the image and keeps only the name it returns; put,
 * get and the size queries look up the Tk handle from that name on each call. An empty name marks
 * an object that owns no image, the state a move or release leaves behind.
 */
#include "tk/photo.hpp"

#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"

#include <cstring>
#include <utility>

namespace tk {
namespace {

// A name with no photo behind it ends in an Error here, so callers use the handle without checking
// it.
Tk_PhotoHandle handle_of(const std::string& name)
{
    Tk_PhotoHandle handle = Tk_FindPhoto(interp(), name.c_str());
    if (!handle)
        throw Error("no photo image named \"" + name + "\"");
    return handle;
}

} // namespace

Photo::Photo() { m_name = call_text({ "image", "create", "photo" }); }

Photo::Photo(const imaging::Image& image)
    : Photo()
{
    put(image);
}

Photo::Photo(Photo&& other) noexcept : m_name(std::exchange(other.m_name, {})) {}

Photo& Photo::operator=(Photo&& other) noexcept
{
    if (this != &other) {
        // The photo held so far has to go before its name is overwritten, because the name is the
        // only way to reach it.
        release();
        m_name = std::exchange(other.m_name, {});
    }
    return *this;
}

Photo::~Photo() { release(); }

void Photo::release()
{
    if (!m_name.empty() && interp()) {
        Tcl_Obj* words[] = { Tcl_NewStringObj("image", -1), Tcl_NewStringObj("delete", -1), Tcl_NewStringObj(m_name.c_str(), -1) };
        // New Tcl objects start with a count of zero and Tcl_EvalObjv needs its words referenced
        // while it runs; the decrements afterwards give them up again.
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        Tcl_EvalObjv(interp(), 3, words, TCL_EVAL_GLOBAL); // never throws from a destructor
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
    }
    m_name.clear();
}

int Photo::width() const
{
    int w = 0, h = 0;
    Tk_PhotoGetSize(handle_of(m_name), &w, &h);
    return w;
}

int Photo::height() const
{
    int w = 0, h = 0;
    Tk_PhotoGetSize(handle_of(m_name), &w, &h);
    return h;
}

void Photo::put(const imaging::Image& image)
{
    Tk_PhotoHandle handle = handle_of(m_name);
    // Resizing keeps whatever pixels still fit, so the old picture is blanked first; for an empty
    // image this is all that clears it.
    Tk_PhotoBlank(handle);
    if (Tk_PhotoSetSize(interp(), handle, image.width(), image.height()) != TCL_OK)
        throw Error("not enough memory for a photo of " + std::to_string(image.width()) + " x " + std::to_string(image.height()));
    if (image.empty())
        return;
    Tk_PhotoImageBlock block {};
    // The block's pointer is not const, but Tk only reads through it when putting pixels.
    block.pixelPtr = const_cast<unsigned char*>(image.data());
    block.width = image.width();
    block.height = image.height();
    block.pixelSize = image.channels();
    block.pitch = static_cast<int>(image.stride());
    switch (image.mode()) {
    case imaging::Mode::L:
        // All three colours read the same byte, so a grey of 90 becomes 90, 90, 90.
        block.offset[0] = block.offset[1] = block.offset[2] = 0;
        block.offset[3] = 1; // past the pixel: no alpha
        break;
    case imaging::Mode::RGB:
        // With 3-byte pixels offset 3 lies outside the pixel, which Tk takes as opaque.
        block.offset[0] = 0, block.offset[1] = 1, block.offset[2] = 2, block.offset[3] = 3;
        break;
    case imaging::Mode::RGBA:
        block.offset[0] = 0, block.offset[1] = 1, block.offset[2] = 2, block.offset[3] = 3;
        break;
    }
    // COMPOSITE_SET stores the new pixels with their alpha instead of blending them over what is
    // there.
    if (Tk_PhotoPutBlock(interp(), handle, &block, 0, 0, image.width(), image.height(), TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        throw Error(from_tcl(Tcl_GetObjResult(interp())));
}

imaging::Image Photo::get(bool with_alpha) const
{
    Tk_PhotoImageBlock block {};
    Tk_PhotoGetImage(handle_of(m_name), &block);
    imaging::Image image(block.width, block.height, with_alpha ? imaging::Mode::RGBA : imaging::Mode::RGB);
    int channels = image.channels();
    for (int y = 0; y < block.height; ++y) {
        // The cast makes the product std::size_t, so a large photo does not overflow int.
        const unsigned char* source = block.pixelPtr + static_cast<std::size_t>(y) * block.pitch;
        std::uint8_t* target = image.row(y);
        // Source and target step by their own pixel sizes, for instance 4 bytes read for 3 written
        // when alpha is dropped.
        for (int x = 0; x < block.width; ++x, source += block.pixelSize, target += channels) {
            target[0] = source[block.offset[0]];
            target[1] = source[block.offset[1]];
            target[2] = source[block.offset[2]];
            // An alpha offset outside the pixel means the block carries no alpha, so the pixel is
            // written as opaque.
            if (with_alpha)
                target[3] = block.offset[3] < block.pixelSize ? source[block.offset[3]] : 255;
        }
    }
    return image;
}

} // namespace tk
