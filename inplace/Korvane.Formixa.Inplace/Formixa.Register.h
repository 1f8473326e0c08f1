// The registration unit of the user-interface library's in-place package:
// Register calls the palette registration of the button, check box, text
// box, list box, combo box, memo, slider, file-open dialog and file-save
// dialog units, in that order, so the components reach the toolbox.
#pragma once

namespace Korvane::Formixa::Register {
void Register();
} // namespace Korvane::Formixa::Register
