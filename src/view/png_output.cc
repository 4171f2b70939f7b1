/*
 * Turns a bulletin's pieces into ANSI bytes and has libansilove draw them in memory as a PNG;
 * pngImage owns the bytes, the Renderer only borrows them, and a failed setup or drawing throws
 * RunFailure.
 */
#include "view/png_output.h"

#include <ansilove.h>

#include <cstdint>

#include "platform/run_failure.h"
#include "view/ansi_output.h"

namespace talvenor::view {
namespace {

// The renderer's context, cleaned up however the rendering ends.
class Renderer {
 public:
  Renderer() {
    if (ansilove_init(&ctx_, &options_) != 0) fail();
  }
  ~Renderer() {
    // The bytes are ours, not a mapping of the renderer's.
    ctx_.buffer = nullptr;
    ctx_.maplen = 0;
    ctx_.length = 0;
    ansilove_clean(&ctx_);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::string render(std::string& ans) {
    ctx_.buffer = reinterpret_cast<std::uint8_t*>(ans.data());
    ctx_.length = ans.size();
    options_.font = ANSILOVE_FONT_CP437;
    options_.bits = 8;
    options_.columns = 80;
    // Backgrounds 8 to 15 are drawn as bright colours, since a still picture cannot blink.
    options_.icecolors = true;
    if (ansilove_ansi(&ctx_, &options_) != 0) fail();
    // The picture is copied out here, before the destructor cleans up the context that holds it.
    return std::string(reinterpret_cast<const char*>(ctx_.png.buffer),
                       static_cast<std::size_t>(ctx_.png.length));
  }

 private:
  [[noreturn]] void fail() {
    const char* why = ansilove_error(&ctx_);
    throw RunFailure(std::string("cannot draw the PNG picture: ") +
                     (why != nullptr ? why : "libansilove failed"));
  }

  ansilove_ctx ctx_{};
  ansilove_options options_{};
};

}  // namespace

std::string pngImage(const std::vector<BulletinPiece>& pieces) {
  std::string ans = ansFile(pieces);
  // Declared after ans, so it is destroyed first, while the bytes it points to still exist.
  Renderer renderer;
  return renderer.render(ans);
}

}  // namespace talvenor::view
