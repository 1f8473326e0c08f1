#include <gtest/gtest.h>
#include "RZBasicPins.h"
