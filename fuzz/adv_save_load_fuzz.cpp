// Saved games: forged contents of the save record, and forged files through the whole load.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "adventure/game_data.h"
#include "adventure/record_archive.h"

using namespace VuskGameSDK4th::GameLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CGameData* game = new CGameData;
  if (size == 0) return 0;
  if (data[0] & 1) {
    static const std::string path = "/tmp/adv_save_load_fuzz." + std::to_string(getpid()) + ".sav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    game->LoadFile(path.c_str());
    return 0;
  }
  // The talk state alone (most of a save's structure), then the whole record.
  for (int pass = 0; pass < 2; ++pass) {
    CRecordArchive archive(true);
    archive.SerializeBytes(const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1));
    archive.SetStoring(false);
    if (pass == 0) {
      TalkManagerData talk;
      talk.Serialize(archive);
    } else {
      game->Serialize(archive);
      if (archive.IsDamaged()) game->Reset();
    }
  }
  return 0;
}
