#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace Ui {
class frmMain;
}

// The product's name: the title of every message box that has none of its own.
QString applicationTitle();
// "KV4730光照度传感器工具软件-" followed by the vendor's name, a blank and its web address.
QString windowCaption();
// The window's frame: minimise and close buttons, no maximise. Given when the window is made:
// a change of flags once the form's controls exist re-polishes every one of them.
Qt::WindowFlags windowButtons();
// The footer: the vendor as the maker, its telephone number when there is one, its web address.
QString vendorCreditLine();

// What the form cannot say for itself: caption, footer, lamp pictures, icon, fractional and
// light fonts, the port and rate lists' texts without a selection, and the place on the
// screen. Call right after setupUi.
void dressWindow(QWidget &frmMain, Ui::frmMain &ui);
