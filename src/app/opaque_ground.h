#pragma once

class QWidget;

// A label on a group's grey draws no ground of its own, so each change of its text repaints
// the group behind it, frame and title included. This paints the group's grey under the
// label's text from the label itself, and marks it opaque: its changes repaint only itself.
// It suits any widget whose parent fills itself with one plain colour where the widget lies,
// with nothing visible between them.
void paintOwnGround(QWidget *label);
