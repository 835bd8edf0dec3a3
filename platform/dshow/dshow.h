#pragma once
// DirectShow as the engine uses it: a filter graph that plays one movie file into the engine's own video
// renderer, with the sound track going to DirectSound (platform/dsound.h).
//
// The graph is made by CoCreateInstance(CLSID_FilterGraph, IID_IGraphBuilder). AddSourceFilter opens a file
// through the movie opener (SetMovieOpener: the engine's file layer, so packs work); the name is only ever a
// file name, never a URL or a protocol. Render of the source's "Output" pin decodes the first video stream
// into the video renderer already in the graph (the first one that accepts one of the offered types) and the
// first audio stream into a DirectSound buffer. One streaming thread per graph demuxes, decodes, converts
// and hands frames to the renderer at their presentation times; the clock is the sound track's play cursor
// when there is one and timeGetTime's clock otherwise, so a virtual clock (platform/win_time.h) drives a
// whole playback in tests.
//
// Offered video types, in order: RGB32, RGB24, RGB555, all with positive biHeight (bottom-up rows, the
// bottom row first) and rows padded to a multiple of 4 bytes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com_types.h"
#include "platform/win_com.h"
#include "platform/win_gdi_dib.h"
#include "platform/win_types.h"

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using REFTIME = double;             // seconds
using REFERENCE_TIME = int64_t;     // 100 ns units
using OAFilterState = LONG;
using LONG_PTR = intptr_t;

constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);

/// {E436EBB3-524F-11CE-9F53-0020AF0BA770}
inline constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaPosition = {0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

inline constexpr GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_None = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

/// A media type that owns its format block (copies copy it).
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  /// Replaces the format block with a copy of `length` bytes.
  void SetFormat(const void* format, ULONG length);

 private:
  std::vector<BYTE> m_format;
};

// ---- Interfaces ----------------------------------------------------------------------------------------

struct IPin : IUnknown {};

struct IBaseFilter : IUnknown {
  /// The pin of that id ("Output" on a source filter, "In" on a renderer), AddRef'd; VFW_E_NOT_FOUND.
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IMediaSample : IUnknown {
  /// The sample's bytes: GetActualDataLength of them are the frame.
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  virtual LONG GetActualDataLength() = 0;
  /// Presentation start and end, stream time in 100 ns units.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
};

/// {41BECD19-F63F-437B-A836-752D30F2DE78}
inline constexpr IID IID_IMediaSamplePicture = {0x41BECD19, 0xF63F, 0x437B, {0xA8, 0x36, 0x75, 0x2D, 0x30, 0xF2, 0xDE, 0x78}};

/// Offered by the graph's own samples (QueryInterface, no reference taken): the decoded picture converted
/// once, straight into the caller's 32-bit memory, in place of GetPointer's bytes and a second pass that
/// copies them. The graph converts a picture into GetPointer's bytes only when they are asked for.
struct IMediaSamplePicture : IUnknown {
  /// Writes the picture, `width` x `height` (the agreed type's size), upright (its top row at `bits`, rows
  /// `pitch` bytes apart) as blue, green, red, 0xFF bytes, and nothing beyond width x 4 bytes of each row.
  /// S_FALSE, with nothing written, when this picture cannot be written that way (the caller reads
  /// GetPointer's bytes instead); E_INVALIDARG for another size or a pitch narrower than a row.
  virtual HRESULT WriteArgb(BYTE* bits, LONG pitch, LONG width, LONG height) = 0;
};

struct IGraphBuilder : IUnknown {
  /// The graph keeps a reference until it is released. A null name is allowed.
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  /// Opens the file and adds a source filter for it (AddRef'd in *filter). VFW_E_NOT_FOUND when the file
  /// cannot be opened, VFW_E_UNKNOWN_FILE_TYPE when it holds nothing that can be played.
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
  /// Connects a source's output to the filters in the graph (the video renderer, the sound output).
  virtual HRESULT Render(IPin* pin) = 0;
  /// AddSourceFilter and Render in one.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IMediaControl : IUnknown {
  /// Run and Pause return at once. The first of them starts the streaming thread, which cues the graph (the
  /// first picture and the sound's lead decoded); until it has, they return S_FALSE, and the clock starts
  /// only once it is cued. VFW_E_NOT_CONNECTED before Render.
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  /// Returns once no frame is being handed to the renderer; the position stays where it was.
  virtual HRESULT Stop() = 0;
  /// The state asked for last. While the graph is still being cued for it, waits up to msTimeout
  /// milliseconds of real time (a negative time-out without limit) and then returns VFW_S_STATE_INTERMEDIATE
  /// if it still is.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

struct IMediaEvent : IUnknown {
  /// The next event, waiting at most msTimeout milliseconds of real time (E_ABORT when none came).
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
  /// Waits for EC_COMPLETE (or an abort) and reports it; E_ABORT on time-out.
  virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* code) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaPosition : IUnknown {
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
  virtual HRESULT get_StopTime(REFTIME* time) = 0;
  /// Playback ends (EC_COMPLETE) when the clock reaches it; frames from it on are not shown.
  virtual HRESULT put_StopTime(REFTIME time) = 0;
};

struct IBasicAudio : IUnknown {
  /// 1/100 dB, -10000 (silence) to 0. E_NOTIMPL when the movie has no sound track.
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;
  /// -10000 (left only) to 10000 (right only).
  virtual HRESULT put_Balance(LONG balance) = 0;
  virtual HRESULT get_Balance(LONG* balance) = 0;
};

// ---- The video renderer base ---------------------------------------------------------------------------

namespace platform::dshow {
class FilterGraph;
}

/// The base of a video renderer: a filter with one input pin "In". A derived renderer says which types it
/// accepts (CheckMediaType), learns the type agreed on (SetMediaType, on the thread that calls Render) and
/// draws each frame (DoRenderSample, on the graph's streaming thread, at the frame's time).
class CBaseVideoRenderer : public IBaseFilter {
 public:
  /// `name` is only kept; `hr` (may be null) receives S_OK.
  CBaseVideoRenderer(REFCLSID clsid, const char* name, LPUNKNOWN outer, HRESULT* hr);
  CBaseVideoRenderer(const CBaseVideoRenderer&) = delete;
  CBaseVideoRenderer& operator=(const CBaseVideoRenderer&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT GetClassID(CLSID* clsid) override;

  /// S_OK for a type the renderer takes; any failure refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  virtual HRESULT SetMediaType(const CMediaType* type);
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  /// The stream has ended: no frame follows until the graph runs again from another position. Called on the
  /// streaming thread after the last DoRenderSample and before the graph reports EC_COMPLETE.
  virtual HRESULT EndOfStream();

  bool IsConnected() const { return m_connected; }

 protected:
  ~CBaseVideoRenderer() override;

 private:
  friend class platform::dshow::FilterGraph;
  class InputPin;

  std::atomic<ULONG> m_refs{1};
  CLSID m_clsid;
  std::string m_name;
  std::unique_ptr<InputPin> m_pin;
  bool m_connected = false;
  CMediaType m_type;
};

// ---- The engine's seams --------------------------------------------------------------------------------

namespace platform {

/// A movie file's bytes as the graph reads them. Calls come from the graph's threads, one at a time.
class IMovieReader {
 public:
  virtual ~IMovieReader() = default;
  /// Up to `size` bytes; 0 at the end or on an error.
  virtual size_t Read(void* buffer, size_t size) = 0;
  /// From the start; false leaves the position.
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Size() = 0;
};

/// Opens a movie by its ANSI (Shift-JIS) name; null when it cannot be opened. The default opens a plain file
/// of that name (the path translated as every file call does).
using MovieOpener = std::function<std::unique_ptr<IMovieReader>(const std::string& name)>;
/// Replaces the opener; an empty function restores the default.
void SetMovieOpener(MovieOpener opener);

/// Where the graph's one line about a movie it cannot open or play goes (Shift-JIS text). The default is
/// the debugger output; an empty function restores it.
void SetMovieLogSink(std::function<void(const char* line)> sink);

/// For tests and fuzzing on a virtual clock: waits until the streaming thread of every graph has caught up
/// with the clock's present time (handed over everything due by it, topped up its sound, and gone back to
/// waiting), at most `msTimeout` milliseconds of real time in all. False when one had not by then.
bool WaitForMoviesToCatchUp(uint32_t msTimeout);

/// UTF-16 back to the ANSI code page (Shift-JIS), up to the terminator.
std::string WideToAnsi(LPCWSTR wide);

}  // namespace platform

constexpr UINT CP_ACP = 0;
/// The ANSI code page (Shift-JIS here) or UTF-8 (65001) to UTF-16. srcLength -1 takes the text up to and
/// with its terminator. Returns the count of UTF-16 units written (or needed, when dstLength is 0); 0 when the
/// destination is too small or the code page is unknown.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst, int dstLength);
