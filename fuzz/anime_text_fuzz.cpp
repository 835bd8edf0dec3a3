// The "#anime_text" definition reader on any text: whatever the file says, the definition it gives stays
// within the reader's limits and holds only sound values (grids of at least one cell, alphas of a byte).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adventure/talk_cg_image_anime2.h"

using VuskGameSDK4th::GameLibrary::AnimeTextDefinition;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  AnimeTextDefinition definition;
  if (!VuskGameSDK4th::GameLibrary::ParseAnimeText(text.data(), static_cast<uint32_t>(text.size()), definition))
    return 0;
  if (definition.pictures.size() > AnimeTextDefinition::kMaxPictures) __builtin_trap();
  if (definition.frames.size() > AnimeTextDefinition::kMaxFrames) __builtin_trap();
  for (const auto& picture : definition.pictures)
    if (picture.columns < 1 || picture.rows < 1) __builtin_trap();
  for (const auto& frame : definition.frames)
    if (frame.alpha < 0 || frame.alpha > 255) __builtin_trap();
  return 0;
}
