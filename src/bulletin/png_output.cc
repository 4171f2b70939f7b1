#include "bulletin/png_output.h"

#include <ansilove.h>
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "bulletin/ansi_output.h"
#include "platform/run_failure.h"

namespace talvenor::bulletin {
namespace {

// libansilove draws through libgd, which brings some fifty libraries (the
// image codecs, X11). Loaded only when a picture is asked for, they cost
// every other run of the viewer nothing.
const std::string kLibrary = "libansilove.so." + std::to_string(ANSILOVE_VERSION_MAJOR);

struct Ansilove {
  decltype(&ansilove_init) init = nullptr;
  decltype(&ansilove_error) error = nullptr;
  decltype(&ansilove_ansi) ansi = nullptr;
  decltype(&ansilove_clean) clean = nullptr;
};

[[noreturn]] void failToDraw(const std::string& why) {
  throw RunFailure("cannot draw the PNG picture: " + why);
}

// The library, loaded once for the process and kept.
const Ansilove& ansilove() {
  static const Ansilove loaded = [] {
    void* library = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      failToDraw(why != nullptr ? why : kLibrary + " cannot be loaded");
    }
    const auto symbol = [library](const char* name) {
      void* address = ::dlsym(library, name);
      if (address == nullptr) failToDraw(kLibrary + " has no " + name);
      return address;
    };
    Ansilove a;
    a.init = reinterpret_cast<decltype(a.init)>(symbol("ansilove_init"));
    a.error = reinterpret_cast<decltype(a.error)>(symbol("ansilove_error"));
    a.ansi = reinterpret_cast<decltype(a.ansi)>(symbol("ansilove_ansi"));
    a.clean = reinterpret_cast<decltype(a.clean)>(symbol("ansilove_clean"));
    return a;
  }();
  return loaded;
}

// The renderer's context, cleaned up however the rendering ends.
class Renderer {
 public:
  explicit Renderer(const Ansilove& library) : library_(library) {
    if (library_.init(&ctx_, &options_) != 0) fail();
  }
  ~Renderer() {
    // The bytes are ours, not a mapping of the renderer's.
    ctx_.buffer = nullptr;
    ctx_.maplen = 0;
    ctx_.length = 0;
    library_.clean(&ctx_);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::string render(std::string& ans) {
    ctx_.buffer = reinterpret_cast<std::uint8_t*>(ans.data());
    ctx_.length = ans.size();
    options_.font = ANSILOVE_FONT_CP437;
    options_.bits = 8;
    options_.columns = 80;
    options_.icecolors = true;
    if (library_.ansi(&ctx_, &options_) != 0) fail();
    if (ctx_.png.buffer == nullptr || ctx_.png.length <= 0)
      failToDraw("libansilove gave no picture");
    return std::string(reinterpret_cast<const char*>(ctx_.png.buffer),
                       static_cast<std::size_t>(ctx_.png.length));
  }

 private:
  [[noreturn]] void fail() {
    const char* why = library_.error(&ctx_);
    failToDraw(why != nullptr ? why : "libansilove failed");
  }

  const Ansilove& library_;
  ansilove_ctx ctx_{};
  ansilove_options options_{};
};

// The lines of the picture: each line of the .ans, and one more for every
// 80 glyphs of it past the first 80 (a long line wraps); colour and clear
// sequences take no room.
long pictureLines(std::string_view ans) {
  long lines = 0;
  std::size_t glyphs = 0;
  bool any = false;
  for (std::size_t i = 0; i < ans.size(); ++i) {
    const char c = ans[i];
    if (c == '\x1b' && i + 1 < ans.size() && ans[i + 1] == '[') {
      i += 2;
      while (i < ans.size() &&
             !((ans[i] >= 'A' && ans[i] <= 'Z') || (ans[i] >= 'a' && ans[i] <= 'z')))
        ++i;
      continue;
    }
    if (c == '\r') continue;
    if (c == '\n') {
      lines += glyphs == 0 ? 1 : static_cast<long>((glyphs + 79) / 80);
      glyphs = 0;
      any = false;
      continue;
    }
    ++glyphs;
    any = true;
  }
  if (any) lines += static_cast<long>((glyphs + 79) / 80);
  return lines;
}

}  // namespace

std::string pngOfAns(std::string ans) {
  const long lines = pictureLines(ans);
  if (lines > kMaxPngLines) {
    failToDraw("it would be " + std::to_string(lines) + " lines of the font, more than the " +
               std::to_string(kMaxPngLines) + " (1000000 pixel rows) a PNG picture may have");
  }
  Renderer renderer(ansilove());
  return renderer.render(ans);
}

std::string pngImage(const std::vector<BulletinPiece>& pieces) { return pngOfAns(ansFile(pieces)); }

}  // namespace talvenor::bulletin
