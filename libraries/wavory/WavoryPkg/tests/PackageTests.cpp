#include "WavoryTestSupport.h"
