// Numbered slots of the settings and save records, read and written by a script-given index: an index out of
// range reads as the empty value and writes nothing, since scripts name slots by number unchecked.
#pragma once

#include <cstddef>
#include <vector>

namespace VuskGameSDK4th::GameLibrary {

template <class T>
T GetIndexed(const std::vector<T>& store, int index) {
  return index >= 0 && static_cast<size_t>(index) < store.size() ? store[static_cast<size_t>(index)] : T();
}

template <class T>
void SetIndexed(std::vector<T>& store, int index, const T& value) {
  if (index >= 0 && static_cast<size_t>(index) < store.size()) store[static_cast<size_t>(index)] = value;
}

}  // namespace VuskGameSDK4th::GameLibrary
