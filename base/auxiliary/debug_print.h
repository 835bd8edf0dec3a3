#pragma once
// The engine's one output channel for failure and trace lines.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VuskGameSDK4th::Base::Auxiliary {

/// printf-style; at most 1024 characters are formatted (the rest is cut) and one trailing line feed is
/// removed before the text reaches DebugOutput. True when the text was handed on.
bool DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// As DebugPrint, but only while the debug window is enabled ("DebugMode" nonzero); false otherwise.
bool DebugModePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The sink: takes the finished text unchanged.
void DebugOutput(const char* text);
/// True once the debug window was enabled.
bool IsDebugWindowEnabled();
/// Switches the run log "log.txt" on for the rest of the run (lines before this go nowhere): keeps the
/// last ten runs of the existing log and writes this run's stamp. False when the log cannot be written
/// (the data folder can be neither made nor written): the run goes on without it.
bool EnableDebugLog();
/// True when EnableDebugLog left logging off because something other than a regular file (a FIFO, a device,
/// a folder, a link to one of them) stands under the log's name: it is left alone, neither read nor written.
bool IsDebugLogNotAFile();
/// Opens the debug window's list of lines.
void EnableDebugWindow();
/// Empties the debug window's list when the window is enabled; nothing otherwise.
void ClearDebugWindow();

/// The log line of a failure that can come back frame after frame with the same text (a text too large to
/// draw, a device call that keeps failing, a script that fails at every call): the first time a text comes
/// it goes out as DebugPrint's line; while it comes again it is counted, not written, and its count goes out
/// as a line of its own that repeats the text, "<text> (N times so far)", when it reaches 10, 100, 1000 and
/// so on, and "<text> (N times in all)" when it is pushed out by other texts or the object ends (the count
/// stands on the text's line: line feeds at the text's end are left out there). One object holds the
/// last few texts of its call site: a static there, or a member of the object whose calls fail. Any thread.
class CRepeatedLine {
 public:
  /// The texts a site keeps unless it says otherwise: enough for one object whose calls fail.
  static constexpr size_t kDefaultKeptTexts = 4;

  /// Keeps the last `keptTexts` different texts (at least one): a site whose failures come with many texts
  /// at once (one per name asked for in a frame) keeps as many as it means to count, at the cost of their
  /// memory.
  explicit CRepeatedLine(size_t keptTexts = kDefaultKeptTexts) : m_KeptTexts(keptTexts > 0 ? keptTexts : 1) {}
  /// Writes the count of every text that came more than once since its last count line.
  ~CRepeatedLine();
  CRepeatedLine(const CRepeatedLine&) = delete;
  CRepeatedLine& operator=(const CRepeatedLine&) = delete;

  /// Writes the counts as the destructor does and forgets every text: after it, each text is written again
  /// the first time it comes (a site that starts over, such as a new script run, reports afresh).
  void Flush();
  /// True when the line was written (the first time of its text), false when it was only counted.
  bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// The same with a finished text.
  bool Output(const std::string& text);

 private:
  struct Entry {
    std::string text;
    uint64_t count = 0;     // times it came
    uint64_t reported = 0;  // the count its last line gave (1: only the line itself)
    uint64_t lastUse = 0;
  };
  const size_t m_KeptTexts;
  std::mutex m_Lock;
  std::vector<Entry> m_Entries;
  uint64_t m_Uses = 0;
};

/// Test seam: every text reaching DebugOutput is also passed to the observer (any thread, under the
/// output lock). An empty function removes it.
void SetDebugOutputObserver(std::function<void(const char*)> observer);

}  // namespace VuskGameSDK4th::Base::Auxiliary
