#pragma once

// Windows' own header, as every file that calls Windows here takes it:
// without the min and max macros, which would break std::min and std::max,
// and without the parts of the API that nothing here uses.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
