// A picture of a dialog template's layout, for a person to look at: the
// frame and caption, every control drawn by its kind, and texts shown as
// "greeked" blocks of about the width the system font gives them.
#pragma once

#include <string>

#include "resources.h"

// Estimated width in dialog units of a control text in the system font
// (a mnemonic '&' takes no room).
int estimatedTextWidth(const std::string& text);

// Writes the picture as a PNG file; false when the file cannot be written.
bool writeLayoutPreview(const DialogTemplate& dialog, const std::string& path);
