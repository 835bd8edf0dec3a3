#include "platform/dshow/testing/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace platform::testing {
namespace {

constexpr int kBits = 8;

struct MemoryOut {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

int WritePacket(void* opaque, uint8_t* data, int size) {
  auto* out = static_cast<MemoryOut*>(opaque);
  if (out->position + static_cast<size_t>(size) > out->bytes.size()) out->bytes.resize(out->position + size);
  std::memcpy(out->bytes.data() + out->position, data, static_cast<size_t>(size));
  out->position += static_cast<size_t>(size);
  return size;
}

int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<MemoryOut*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(out->bytes.size());
  whence &= ~AVSEEK_FORCE;
  int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<int64_t>(out->position);
  if (whence == SEEK_END) target += static_cast<int64_t>(out->bytes.size());
  if (target < 0) return AVERROR(EINVAL);
  out->position = static_cast<size_t>(target);
  return target;
}

struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

bool Drain(AVFormatContext* format, Encoder& encoder, AVFrame* frame) {
  if (avcodec_send_frame(encoder.context, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(encoder.context, packet) == 0) {
    av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    av_interleaved_write_frame(format, packet);
  }
  av_packet_free(&packet);
  return true;
}

}  // namespace

std::vector<uint8_t> NumberedFrame(int n, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  const int band = height / 4;
  const int blockWidth = width / kBits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (y < band) {
        const bool red = x < width / 4;
        p[0] = 255;
        p[1] = p[2] = red ? 0 : 255;
      } else if (y >= height / 2 - band / 2 && y < height / 2 + band / 2 && x / blockWidth < kBits) {
        const int bit = kBits - 1 - x / blockWidth;
        const uint8_t v = ((n >> bit) & 1) ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      }
    }
  }
  return rgb;
}

int ReadFrameNumber(const uint8_t* top, long step, int width, int height) {
  auto pixel = [&](int x, int y) { return top + y * step + static_cast<long>(x) * 4; };
  const int band = height / 4;
  // Upright: white top band (red at its left), black bottom.
  const uint8_t* red = pixel(width / 8, band / 2);
  const uint8_t* white = pixel(width * 3 / 4, band / 2);
  const uint8_t* black = pixel(width / 2, height - 1 - band / 2);
  if (!(red[2] > 160 && red[1] < 90 && red[0] < 90)) return -1;
  if (!(white[0] > 160 && white[1] > 160 && white[2] > 160)) return -1;
  if (!(black[0] < 90 && black[1] < 90 && black[2] < 90)) return -1;
  const int blockWidth = width / kBits;
  int n = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const uint8_t* p = pixel(bit * blockWidth + blockWidth / 2, height / 2);
    n = n * 2 + (p[1] > 128 ? 1 : 0);
  }
  return n;
}

std::vector<uint8_t> MakeMovie(const MovieSpec& recipe) {
  av_log_set_level(AV_LOG_QUIET);
  MemoryOut out;
  AVFormatContext* format = nullptr;
  const char* formatName = recipe.container == MovieSpec::MpegPs ? "mpeg" : "avi";
  if (avformat_alloc_output_context2(&format, nullptr, formatName, nullptr) < 0) return {};
  constexpr int kIoSize = 65536;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoSize));
  format->pb = avio_alloc_context(ioBuffer, kIoSize, 1, &out, nullptr, &WritePacket, &SeekOut);

  Encoder video;
  const AVCodec* videoCodec =
      avcodec_find_encoder(recipe.container == MovieSpec::MpegPs ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG4);
  Encoder audio;
  const AVCodec* audioCodec = nullptr;
  if (recipe.sound)
    audioCodec = avcodec_find_encoder(recipe.container == MovieSpec::MpegPs ? AV_CODEC_ID_MP2 : AV_CODEC_ID_PCM_S16LE);
  std::vector<uint8_t> result;
  if (videoCodec && (!recipe.sound || audioCodec)) {
    video.context = avcodec_alloc_context3(videoCodec);
    video.context->width = recipe.width;
    video.context->height = recipe.height;
    video.context->time_base = {1, recipe.fps};
    video.context->framerate = {recipe.fps, 1};
    video.context->pix_fmt = AV_PIX_FMT_YUV420P;
    video.context->gop_size = 10;
    video.context->max_b_frames = 0;
    video.context->flags |= AV_CODEC_FLAG_QSCALE;
    video.context->global_quality = FF_QP2LAMBDA * 3;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    video.stream = avformat_new_stream(format, nullptr);
    bool ok = avcodec_open2(video.context, videoCodec, nullptr) == 0 &&
              avcodec_parameters_from_context(video.stream->codecpar, video.context) >= 0;
    video.stream->time_base = video.context->time_base;
    if (ok && audioCodec) {
      audio.context = avcodec_alloc_context3(audioCodec);
      audio.context->sample_rate = 44100;
      audio.context->sample_fmt = AV_SAMPLE_FMT_S16;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&audio.context->ch_layout, &stereo);
      audio.context->bit_rate = 192000;
      audio.context->time_base = {1, 44100};
      audio.stream = avformat_new_stream(format, nullptr);
      ok = avcodec_open2(audio.context, audioCodec, nullptr) == 0 &&
           avcodec_parameters_from_context(audio.stream->codecpar, audio.context) >= 0;
      audio.stream->time_base = audio.context->time_base;
    }
    if (ok && avformat_write_header(format, nullptr) >= 0) {
      AVFrame* picture = av_frame_alloc();
      picture->format = AV_PIX_FMT_YUV420P;
      picture->width = recipe.width;
      picture->height = recipe.height;
      av_frame_get_buffer(picture, 0);
      SwsContext* sws = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB24, recipe.width, recipe.height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      AVFrame* sound = av_frame_alloc();
      const int chunk = audio.context ? (audio.context->frame_size > 0 ? audio.context->frame_size : 1024) : 0;
      const int64_t totalSamples = static_cast<int64_t>(recipe.frames) * 44100 / recipe.fps;
      int64_t samplesDone = 0;
      for (int n = 0; n < recipe.frames; ++n) {
        av_frame_make_writable(picture);
        std::vector<uint8_t> rgb = NumberedFrame(n, recipe.width, recipe.height);
        // The scaler's vector loads read a little past the end of the last row: the frame gets the padding
        // the libraries ask of input buffers, or it could end on a page boundary and the read fault.
        rgb.resize(rgb.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {recipe.width * 3};
        sws_scale(sws, src, srcStride, 0, recipe.height, picture->data, picture->linesize);
        picture->pts = n;
        Drain(format, video, picture);
        // The sound up to the end of this frame.
        const int64_t until = static_cast<int64_t>(n + 1) * 44100 / recipe.fps;
        while (audio.context && samplesDone + chunk <= std::min(until + chunk, totalSamples)) {
          sound->format = AV_SAMPLE_FMT_S16;
          sound->sample_rate = 44100;
          av_channel_layout_copy(&sound->ch_layout, &audio.context->ch_layout);
          sound->nb_samples = chunk;
          av_frame_get_buffer(sound, 0);
          auto* s = reinterpret_cast<int16_t*>(sound->data[0]);
          for (int i = 0; i < chunk; ++i) {
            const double t = static_cast<double>(samplesDone + i) / 44100.0;
            s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(recipe.amplitude * std::sin(2 * M_PI * 440.0 * t));
          }
          sound->pts = samplesDone;
          Drain(format, audio, sound);
          av_frame_unref(sound);
          samplesDone += chunk;
        }
      }
      Drain(format, video, nullptr);
      if (audio.context) Drain(format, audio, nullptr);
      av_write_trailer(format);
      avio_flush(format->pb);
      sws_freeContext(sws);
      av_frame_free(&picture);
      av_frame_free(&sound);
      result = std::move(out.bytes);
    }
  }
  av_freep(&format->pb->buffer);
  avio_context_free(&format->pb);
  avformat_free_context(format);
  return result;
}

}  // namespace platform::testing
