// Windows keeps its own rules: a board's files are guarded by the access
// lists the sysop sets, which no mode bits stand for, and a run takes no
// other account's identity.

#include "platform/path_trust.h"

namespace talvenor::platform {

void requireTrustedPath(const std::string&, TrustedPart) {}

std::optional<std::string> untrustedReason(const std::string&, TrustedPart) { return std::nullopt; }

void trustShareModes() {}

std::optional<std::string> actForDirectoryOwner(const std::string&) { return std::nullopt; }

}  // namespace talvenor::platform
