// Wire appearance of the signal package's trigger stream: Register gives
// "WY Trigger Data" wires orange (#FF8000), one pixel thick, told apart from
// the silver channel wires it derives from.
#pragma once

namespace Korvane::WYTriggerDesignTypes {
void Register();
}
