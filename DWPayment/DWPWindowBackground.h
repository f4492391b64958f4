#pragma once
// A window whose size changes shows its newly uncovered area in the window's colour until the
// program has painted it.
//
// On X11 Qt creates its windows without a background, so the server leaves an area that a resize
// uncovers as it was (black, under most window managers) until the program's next frame reaches
// it: a window that grows in steps shows a dark band along its growing edge. With a background
// colour of its own the server fills that area at once, as part of the resize. Elsewhere (Wayland,
// offscreen) the windowing system never shows a frame the program has not drawn, and this does
// nothing.
//
//     dw::payment::fillUncoveredAreaWithWindowColour(sheet);   // before animating its geometry

class QWidget;

namespace dw::payment {

// Gives the top-level window of `window` its palette's window colour as the server-side
// background. Nothing for a window not created yet or on another platform. Main thread.
void fillUncoveredAreaWithWindowColour(QWidget* window);

} // namespace dw::payment
