// Wire appearance of the logic library's stream: Register gives "Logic
// Binary" wires dark green (#008000), one pixel thick, as a single bit is
// thinner than the data-buffer wires.
#pragma once

namespace Korvane::QBStreamDesignTypes {
void Register();
}
