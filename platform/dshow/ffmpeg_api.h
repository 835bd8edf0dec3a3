#pragma once
// FFmpeg's functions as the movie layer calls them: bound from the shared libraries when the first movie is
// opened, not by the program's loader at start-up (FFmpeg's libraries and the many behind them would cost
// every start of the game, while only movie playback needs them).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

// Each function the movie layer calls, with the library that defines it.
#define PLATFORM_FFMPEG_FUNCTIONS(X)   \
  X(avutil, av_malloc)                 \
  X(avutil, av_free)                   \
  X(avutil, av_freep)                  \
  X(avutil, av_dict_set)               \
  X(avutil, av_dict_free)              \
  X(avutil, av_frame_alloc)            \
  X(avutil, av_frame_free)             \
  X(avutil, av_frame_unref)            \
  X(avutil, av_frame_move_ref)         \
  X(avutil, av_channel_layout_uninit)  \
  X(avutil, av_channel_layout_compare) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_copy)    \
  X(avutil, av_log_set_level)          \
  X(avformat, avio_alloc_context)      \
  X(avformat, avio_context_free)       \
  X(avformat, avformat_alloc_context)  \
  X(avformat, avformat_open_input)     \
  X(avformat, avformat_find_stream_info) \
  X(avformat, av_find_best_stream)     \
  X(avformat, avformat_close_input)    \
  X(avformat, av_read_frame)           \
  X(avformat, avformat_seek_file)      \
  X(avcodec, av_packet_alloc)          \
  X(avcodec, av_packet_free)           \
  X(avcodec, av_packet_clone)          \
  X(avcodec, av_packet_unref)          \
  X(avcodec, avcodec_find_decoder)     \
  X(avcodec, avcodec_alloc_context3)   \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_open2)            \
  X(avcodec, avcodec_free_context)     \
  X(avcodec, avcodec_send_packet)      \
  X(avcodec, avcodec_receive_frame)    \
  X(avcodec, avcodec_flush_buffers)    \
  X(swscale, sws_getCachedContext)     \
  X(swscale, sws_scale)                \
  X(swscale, sws_freeContext)          \
  X(swresample, swr_alloc_set_opts2)   \
  X(swresample, swr_init)              \
  X(swresample, swr_free)              \
  X(swresample, swr_get_out_samples)   \
  X(swresample, swr_convert)

namespace platform::dshow {

struct FfmpegApi {
#define PLATFORM_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_POINTER)
#undef PLATFORM_FFMPEG_POINTER
};

/// The functions, bound at the first call and kept for the life of the process; nullptr when a library or a
/// function is missing, with the reason (the library's or the function's name and the loader's words) in
/// *error. A failed binding is tried again at the next call (the libraries may have been installed since).
const FfmpegApi* BindFfmpeg(std::string* error);

/// The bound functions (the last binding that succeeded); only after BindFfmpeg has succeeded once.
const FfmpegApi& Ffmpeg();

/// Whether a binding has succeeded in this process.
bool FfmpegBound();

/// The file names of the libraries BindFfmpeg loads, in the order it loads them: the versions the movie
/// layer was built against.
std::vector<std::string> FfmpegLibraryNames();

/// Tests: the next binding loads these files instead (an empty list: the usual ones), and a binding made
/// before is dropped (its libraries stay loaded). Stays here: the binding it redirects is this file's own state.
void SetFfmpegLibrariesForTesting(std::vector<std::string> files);

}  // namespace platform::dshow
