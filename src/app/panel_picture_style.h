#pragma once

class QLineEdit;

// The lux box repaints with every reading (and in red when its register is awaited longer than
// a reply takes, operations/held_repaint.h). Most of each repaint is the style's panel under the digits, an antialiased
// rounded frame filled with the base colour, which is the same picture every time. This has
// the box's panel drawn once into a picture, on the grey of the frame the box sits in, and
// copied from there while the box's size, state and colours other than its text colour stay
// as they were; any change of those draws it anew. The digits are drawn fresh by the box on
// every repaint. As the picture covers the whole box, the frame behind it is not repainted.
//
// The parent must fill itself with one plain colour under the box (autoFillBackground).
void usePanelPicture(QLineEdit *box);
