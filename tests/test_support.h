#pragma once

// Everything the tests share, for a test that wants all of it: files,
// bytes, boards and runs of the real programs, each in a header of its own.

#include "board_support.h"
#include "file_support.h"
#include "process_support.h"
#include "text_support.h"
