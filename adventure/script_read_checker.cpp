#include "adventure/script_read_checker.h"

#include "adventure/record_archive.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

// A script takes at least its name's length and its range count; a range two ids.
constexpr uint32_t kMinScriptBytes = 8;
constexpr uint32_t kMinRangeBytes = 8;

}  // namespace

CScriptReadChecker::Script* CScriptReadChecker::_Find(const std::string& name) {
  for (Script& script : m_Scripts)
    if (script.m_Name == name) return &script;
  return nullptr;
}

const CScriptReadChecker::Script* CScriptReadChecker::_Find(const std::string& name) const {
  for (const Script& script : m_Scripts)
    if (script.m_Name == name) return &script;
  return nullptr;
}

void CScriptReadChecker::SetRead(const std::string& name, uint32_t id, bool read) {
  // Neighbour tests are done in 64 bits: at 0 and 0xFFFFFFFF a 32-bit id + 1 or last + 1 would wrap and
  // turn a range into an empty one.
  const uint64_t wide = id;
  if (!read) {
    Script* script = _Find(name);
    if (script == nullptr) return;
    auto& ranges = script->m_Ranges;
    for (size_t i = 0; i < ranges.size(); ++i) {
      Range& range = ranges[i];
      if (id < range.m_First || id > range.m_Last) continue;
      if (range.m_First == id && range.m_Last == id) {
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (range.m_First == id) {
        ++range.m_First;
      } else if (range.m_Last == id) {
        --range.m_Last;
      } else {
        const Range upper{id + 1, range.m_Last};
        range.m_Last = id - 1;
        ranges.push_back(upper);
      }
      return;
    }
    return;
  }

  Script* script = _Find(name);
  if (script == nullptr) {
    m_Scripts.push_back(Script{name, {}});
    script = &m_Scripts.back();
  }
  auto& ranges = script->m_Ranges;
  for (size_t g = 0; g < ranges.size(); ++g) {
    Range& grown = ranges[g];
    if (grown.m_First <= id && id <= grown.m_Last) return;
    if (static_cast<uint64_t>(grown.m_First) == wide + 1) {
      grown.m_First = id;
      // Grown downward: a range ending just below (or at) the new first takes this one over.
      for (size_t h = 0; h < ranges.size(); ++h) {
        if (h == g) continue;
        const uint64_t last = ranges[h].m_Last;
        if (last == grown.m_First || last + 1 == grown.m_First) {
          ranges[h].m_Last = grown.m_Last;
          ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(g));
          break;
        }
      }
      return;
    }
    if (wide == static_cast<uint64_t>(grown.m_Last) + 1) {
      grown.m_Last = id;
      // Grown upward: a range starting just above (or at) the new last takes this one over.
      for (size_t h = 0; h < ranges.size(); ++h) {
        if (h == g) continue;
        const uint64_t first = ranges[h].m_First;
        if (first == grown.m_Last || first == static_cast<uint64_t>(grown.m_Last) + 1) {
          ranges[h].m_First = grown.m_First;
          ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(g));
          break;
        }
      }
      return;
    }
  }
  ranges.push_back(Range{id, id});
}

bool CScriptReadChecker::IsRead(const std::string& name, uint32_t id) const {
  const Script* script = _Find(name);
  if (script == nullptr) return false;
  for (const Range& range : script->m_Ranges)
    if (range.m_First <= id && id <= range.m_Last) return true;
  return false;
}

bool CScriptReadChecker::Save(const char* path) const {
  CRecordArchive archive(true);
  uint32_t scriptCount = static_cast<uint32_t>(m_Scripts.size());
  archive.Serialize(scriptCount);
  for (const Script& script : m_Scripts) {
    std::string name = script.m_Name;
    archive.Serialize(name);
    uint32_t rangeCount = static_cast<uint32_t>(script.m_Ranges.size());
    archive.Serialize(rangeCount);
    for (Range range : script.m_Ranges) {
      archive.Serialize(range.m_First);
      archive.Serialize(range.m_Last);
    }
  }
  return archive.Save(path);
}

bool CScriptReadChecker::Load(const char* path) {
  m_Scripts.clear();
  CRecordArchive archive(false);
  if (path == nullptr || !archive.LoadFile(path)) return false;
  return Load(archive);
}

bool CScriptReadChecker::Load(Base::File::IArchive& archive) {
  m_Scripts.clear();
  uint32_t scriptCount = 0;
  SerializeCount(archive, scriptCount, kMinScriptBytes);
  for (uint32_t s = 0; s < scriptCount && !IsArchiveDamaged(archive); ++s) {
    Script script;
    archive.Serialize(script.m_Name);
    uint32_t rangeCount = 0;
    SerializeCount(archive, rangeCount, kMinRangeBytes);
    script.m_Ranges.reserve(rangeCount);
    for (uint32_t r = 0; r < rangeCount && !IsArchiveDamaged(archive); ++r) {
      Range range{};
      archive.Serialize(range.m_First);
      archive.Serialize(range.m_Last);
      script.m_Ranges.push_back(range);
    }
    m_Scripts.push_back(std::move(script));
  }
  if (IsArchiveDamaged(archive)) {
    m_Scripts.clear();
    return false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary
