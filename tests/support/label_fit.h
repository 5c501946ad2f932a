// Whether the texts of a dialog's controls fit their rectangles with the
// period's margins, measured with the layout the painter draws by: a static
// text on as many lines as it has, a check box's label the full gap after its
// box, a push button's label inside its face even when it wears the default
// frame, a group title with frame line on both sides of it.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/controls.h"
#include "platform/graphics/painter.h"
#include "platform/core/window_manager.h"

namespace testsupport {

inline std::string Describe(const platform::Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

inline bool Inside(const platform::Rect& inner, const platform::Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// One line for each control of the dialog whose text does not fit; empty when all do.
inline std::vector<std::string> LabelsThatDoNotFit(HWND dialog) {
    std::vector<std::string> misfits;
    platform::Window* top = platform::FindWindow(dialog);
    if (top == nullptr) return {"no dialog"};
    for (HWND child : top->children) {
        platform::Window* window = platform::FindWindow(child);
        const std::string& text = window->text;
        if (text.empty()) continue;
        const platform::Font& font = platform::ControlFont(child);
        platform::Rect r = window->ClientRect();
        std::string name = "\"" + text + "\" in " + Describe(r);
        if (platform::IsClass(child, platform::kStaticClass)) {
            DWORD kind = window->style & platform::kStaticKindMask;
            if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT) continue;
            std::string shown = (window->style & SS_NOPREFIX) != 0 ? text : platform::ParseMnemonic(text).text;
            std::size_t paragraphs = 1;
            for (char c : shown) paragraphs += c == '\n' ? 1 : 0;
            std::size_t lines = platform::WrapText(font, shown, r.Width()).size();
            if (lines > paragraphs) misfits.push_back(name + " wraps onto " + std::to_string(lines) + " lines");
            if (static_cast<int>(lines) * font.Height() > r.Height()) misfits.push_back(name + " is too tall");
        } else if (platform::IsClass(child, platform::kButtonClass)) {
            DWORD kind = window->style & platform::kButtonKindMask;
            if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
                platform::ButtonLook look;
                look.isDefault = true;  // the focus can give any push button the heavier frame
                platform::Rect box = platform::PushButtonLabelBox(r, text, font, look);
                platform::Rect face = platform::PushButtonFace(r, true);
                if (!Inside(box, face)) misfits.push_back(name + ": label " + Describe(box) + " leaves the face " + Describe(face));
            } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
                platform::Rect box = platform::CheckBoxLabelBox(r, text, font, true);
                if (box.left != platform::kCheckBoxSize + platform::kCheckBoxGap)
                    misfits.push_back(name + ": label squeezed against the box at x " + std::to_string(box.left));
                if (!Inside(box, r)) misfits.push_back(name + ": label " + Describe(box) + " leaves the control");
            } else if (kind == BS_GROUPBOX) {
                platform::GroupBoxGeometry g = platform::GroupBoxLayout(r, text, font);
                if (!Inside(g.title, r)) misfits.push_back(name + ": title " + Describe(g.title) + " leaves the control");
                if (g.gapLeft < g.frame.left + 2) misfits.push_back(name + ": no frame line left of the title");
                // The corner is the frame's last two columns; some top line must show before it.
                if (g.gapRight <= g.title.right || g.gapRight > g.frame.right - 4)
                    misfits.push_back(name + ": no frame line right of the title " + Describe(g.title));
            }
        }
    }
    return misfits;
}

}  // namespace testsupport
