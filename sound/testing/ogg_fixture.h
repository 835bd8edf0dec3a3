#pragma once
// Test fixtures made on the spot: an Ogg Vorbis sine sweep written with libvorbisenc, and a plain
// 44-byte-header WAVE. Nothing binary is kept in the repository.

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/auxiliary/little_endian.h"

namespace soundtest {

/// `seconds` of a sweep from 220 Hz to 1760 Hz; the right channel runs a quarter turn ahead so that a
/// channel swap shows.
inline std::vector<uint8_t> MakeOggSweep(double seconds, int rate = 44100, int channels = 2, float quality = 0.3f) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header;
  ogg_packet comments;
  ogg_packet codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  auto put = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &page)) put(page);

  const long total = static_cast<long>(seconds * rate);
  long done = 0;
  double phase = 0.0;
  bool eos = false;
  while (!eos) {
    long n = total - done < 1024 ? total - done : 1024;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        double t = static_cast<double>(done + i) / total;
        double frequency = 220.0 * std::pow(8.0, t);
        phase += 2.0 * M_PI * frequency / rate;
        for (int c = 0; c < channels; ++c) buffer[c][i] = static_cast<float>(0.5 * std::sin(phase + c * M_PI / 2));
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          put(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &page)) {
        put(page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

/// A canonical WAVE: "RIFF", "WAVE", a 16-byte "fmt " chunk, optional extra chunk, "data".
inline std::vector<uint8_t> MakeWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                                     uint32_t extraChunkBytes = 0, int64_t claimedDataSize = -1) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) { VuskGameSDK4th::Base::Auxiliary::AppendLE16(out, static_cast<uint16_t>(v)); };
  auto u32 = [&](uint32_t v) { VuskGameSDK4th::Base::Auxiliary::AppendLE32(out, v); };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  out.reserve(64 + extraChunkBytes + data.size());
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  tag("RIFF");
  u32(static_cast<uint32_t>(36 + data.size() + (extraChunkBytes ? 8 + extraChunkBytes : 0)));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * align);
  u16(align);
  u16(bits);
  if (extraChunkBytes) {
    tag("LIST");
    u32(extraChunkBytes);
    out.resize(out.size() + extraChunkBytes, 'x');
  }
  tag("data");
  u32(claimedDataSize >= 0 ? static_cast<uint32_t>(claimedDataSize) : static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace soundtest
