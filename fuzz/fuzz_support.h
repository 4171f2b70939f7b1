#pragma once

// What the fuzz targets share: a scratch directory of their own, made once
// per process and emptied before every input, so that each input meets the
// same empty directory.

#include <string>
#include <string_view>
#include <vector>

namespace talvenor::fuzz {

// The process's scratch directory (made on first use, under $TMPDIR or
// /tmp), also its current directory from then on.
const std::string& scratchDir();
// Removes everything in the scratch directory.
void emptyScratchDir();
void writeScratchFile(const std::string& name, std::string_view bytes);

// The input cut at every "~~~~" into sections.
std::vector<std::string_view> sections(std::string_view input);

}  // namespace talvenor::fuzz
