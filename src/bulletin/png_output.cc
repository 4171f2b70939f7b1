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

}  // namespace

std::string pngImage(const std::vector<BulletinPiece>& pieces) {
  std::string ans = ansFile(pieces);
  Renderer renderer(ansilove());
  return renderer.render(ans);
}

}  // namespace talvenor::bulletin
