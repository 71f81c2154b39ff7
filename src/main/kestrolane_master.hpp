#pragma once
// The main window: for now the dark palette, the top bar's counter and exit, and the notice line.
#include "tk/shaped_text.hpp"
#include "tk/toplevel.hpp"

namespace kestrolane {

class KestrolaneMaster {
public:
    explicit KestrolaneMaster(const tk::Toplevel& root);
    const tk::Toplevel& window() const { return m_root; }

private:
    void confirm_exit();

    tk::Toplevel m_root;
    tk::ShapedText m_notice;
};

} // namespace kestrolane
