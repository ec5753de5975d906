#pragma once

#include "platform/ColourContrast.h"

namespace testing_support {

// The program's own measure, so that a test judges a colour as the program chose it.
using platform::contrastRatio;
using platform::luminance;
using platform::over;

}  // namespace testing_support
