// CArchive loading: an archive file (compressed buffer) from disk, and records read from raw archive bytes
// (strings and nested archives with forged lengths).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file/archive.h"
#include "fuzz/fuzz_file.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

struct Record : ISerialize {
  int i = 0;
  bool b = false;
  std::string s;
  double d = 0;
  long l = 0;
  unsigned int count = 0;
  CArchive inner{false};
  void Serialize(IArchive& ar) override {
    ar.Serialize(i);
    ar.Serialize(b);
    ar.Serialize(s);
    ar.Serialize(d);
    ar.Serialize(static_cast<IArchive&>(inner));
    ar.Serialize(l);
    ar.Serialize(count);
    for (unsigned int k = 0; k < count && k < 64; ++k) {
      std::string item;
      ar.Serialize(item);
    }
  }
};

void ReadRecords(CArchive& ar) {
  Record record;
  ar.Serialize(static_cast<ISerialize&>(record));
  Record nested;
  record.inner.Serialize(static_cast<ISerialize&>(nested));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    static const std::string path = fuzzfile::ProcessPath("archive_load_fuzz", ".sav");
    if (!fuzzfile::Write(path, data + 1, size - 1)) return 0;
    CArchive ar(false);
    if (ar.Load(path.c_str())) ReadRecords(ar);
  } else {
    CArchive ar(true);
    ar.SerializeBytes(const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1));
    ar.SetStoring(false);
    ReadRecords(ar);
  }
  return 0;
}
