#pragma once

// Maps the fonts the window was drawn with ("宋体", "新宋体", "Perpetua Titling MT") onto fonts
// that a Linux desktop has. Call once after the application object exists; calling again
// changes nothing.
void installFontSubstitutes();
