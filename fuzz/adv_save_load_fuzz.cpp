// Saved games: forged contents of the save record, and forged files through the whole load.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adventure/game_data.h"
#include "adventure/record_archive.h"
#include "fuzz/fuzz_file.h"

using namespace VuskGameSDK4th::GameLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CGameData* game = new CGameData;
  if (size == 0) return 0;
  if (data[0] & 1) {
    static const std::string path = fuzzfile::ProcessPath("adv_save_load_fuzz", ".sav");
    if (!fuzzfile::Write(path, data + 1, size - 1)) return 0;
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
