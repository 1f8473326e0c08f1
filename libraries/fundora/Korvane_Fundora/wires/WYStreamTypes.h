// The wire vocabulary of the processing runtime, one header per role:
//   WYStreamOperations.h  the stream types of data wires and the operations
//                         that carry data buffers and stream events
//   WYStreamRegistry.h    the stream-type registry (sample size and buffer
//                         factory per type) and the channel types' default handler
//   WYDataPins.h          the data pins every component builds its inputs and
//                         outputs from (their rules are stated there)
//   WYFormatConverters.h  the converters placed on a wire between two differing
//                         stream types
//   WYImagePins.h         the GDI+ image pins
//   WYScaleTicks.h        the tick labels of plot and instrument scales
// Including this header includes them all.
#pragma once

#include "WYDataPins.h"
#include "WYFormatConverters.h"
#include "WYImagePins.h"
#include "WYScaleTicks.h"
#include "WYStreamOperations.h"
#include "WYStreamRegistry.h"
