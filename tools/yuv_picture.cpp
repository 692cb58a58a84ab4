#include "yuv_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Blob2Bmp {
namespace {

std::array<unsigned char, 256> MakeTable(double offset, double scale, double centre) {
  std::array<unsigned char, 256> table{};
  for (int v = 0; v < 256; ++v)
    table[static_cast<std::size_t>(v)] =
        static_cast<unsigned char>(std::lround(offset + scale * (v - centre) / 255.0));
  return table;
}

// A sample position in 16-bit fixed point: where the centre of destination sample `at` lies in
// the source, clamped to the source.
struct Tap {
  int first;
  int second;
  std::uint32_t weight;  // of `second`, out of 65536
};

std::vector<Tap> Taps(int sourceSize, int destinationSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(destinationSize));
  for (int at = 0; at < destinationSize; ++at) {
    // ((at + 0.5) * source / destination - 0.5) * 65536
    const std::int64_t position =
        ((2 * std::int64_t{at} + 1) * sourceSize * 65536) / (2 * std::int64_t{destinationSize}) -
        32768;
    Tap& tap = taps[static_cast<std::size_t>(at)];
    if (position <= 0) {
      tap = {0, 0, 0};
    } else {
      const int first = static_cast<int>(position >> 16);
      tap.first = std::min(first, sourceSize - 1);
      tap.second = std::min(first + 1, sourceSize - 1);
      tap.weight = static_cast<std::uint32_t>(position & 0xFFFF);
    }
  }
  return taps;
}

void ScalePlane(const unsigned char* source, int sourceWidth, int sourceHeight,
                unsigned char* destination, int width, int height) {
  const std::vector<Tap> across = Taps(sourceWidth, width);
  const std::vector<Tap> down = Taps(sourceHeight, height);
  for (int y = 0; y < height; ++y) {
    const Tap& row = down[static_cast<std::size_t>(y)];
    const unsigned char* top = source + static_cast<std::size_t>(row.first) * sourceWidth;
    const unsigned char* bottom = source + static_cast<std::size_t>(row.second) * sourceWidth;
    for (int x = 0; x < width; ++x) {
      const Tap& column = across[static_cast<std::size_t>(x)];
      const auto mix = [&](const unsigned char* line) {
        return std::uint64_t{line[column.first]} * (65536 - column.weight) +
               std::uint64_t{line[column.second]} * column.weight;
      };
      const std::uint64_t value =
          mix(top) * (65536 - row.weight) + mix(bottom) * row.weight + (std::uint64_t{1} << 31);
      destination[static_cast<std::size_t>(y) * width + x] =
          static_cast<unsigned char>(value >> 32);
    }
  }
}

// Both tables are also (v * multiplier + 16 * 65536 + addend) >> 16 for every v (checked
// against the tables by the tests), which sixteen-bit lanes compute eight samples at a time: a
// table look-up a byte costs more than the rest of a frame's work after its decode.
struct RangeMap {
  std::uint16_t multiplier;
  std::uint16_t addend;
};
constexpr RangeMap kLumaMap{56280, 33224};
constexpr RangeMap kChromaMap{57566, 4352};

void MapToVideoRange(unsigned char* samples, std::size_t count, RangeMap map,
                     const std::array<unsigned char, 256>& table) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i multiplier = _mm_set1_epi16(static_cast<short>(map.multiplier));
  const __m128i sixteen = _mm_set1_epi16(16);
  // The low half of the product carries into the result when it is above 65535 - addend;
  // SSE2 compares signed lanes only, so both sides are moved by 0x8000.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i carryAbove = _mm_set1_epi16(static_cast<short>((65535 - map.addend) ^ 0x8000));
  const auto map8 = [&](__m128i v) {
    const __m128i high = _mm_mulhi_epu16(v, multiplier);
    const __m128i low = _mm_mullo_epi16(v, multiplier);
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(low, flip), carryAbove);
    return _mm_sub_epi16(_mm_add_epi16(high, sixteen), carry);
  };
  for (; i + 16 <= count; i += 16) {
    unsigned char* at = samples + i;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i mapped = _mm_packus_epi16(map8(_mm_unpacklo_epi8(bytes, zero)),
                                            map8(_mm_unpackhi_epi8(bytes, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), mapped);
  }
#else
  (void)map;
#endif
  for (; i < count; ++i) samples[i] = table[samples[i]];
}

}  // namespace

void YuvPicture::Resize(int width, int height) {
  m_width = width;
  m_height = height;
  m_bytes.resize(LumaBytes() + 2 * ChromaBytes());
}

std::size_t YuvPicture::LumaBytes() const {
  return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
}

std::size_t YuvPicture::ChromaBytes() const {
  return static_cast<std::size_t>(ChromaWidth()) * static_cast<std::size_t>(ChromaHeight());
}

unsigned char* YuvPicture::Plane(int plane) {
  return m_bytes.data() + (plane == 0 ? 0 : LumaBytes() + (plane - 1) * ChromaBytes());
}

const unsigned char* YuvPicture::Plane(int plane) const {
  return m_bytes.data() + (plane == 0 ? 0 : LumaBytes() + (plane - 1) * ChromaBytes());
}

const std::array<unsigned char, 256>& LumaToVideoRange() {
  static const std::array<unsigned char, 256> table = MakeTable(16, 219, 0);
  return table;
}

const std::array<unsigned char, 256>& ChromaToVideoRange() {
  static const std::array<unsigned char, 256> table = MakeTable(128, 224, 128);
  return table;
}

void ToVideoRange(YuvPicture& picture) {
  MapToVideoRange(picture.Plane(0), picture.LumaBytes(), kLumaMap, LumaToVideoRange());
  MapToVideoRange(picture.Plane(1), 2 * picture.ChromaBytes(), kChromaMap, ChromaToVideoRange());
}

void ResampleChroma(const unsigned char* source, int sourceWidth, int sourceHeight,
                    unsigned char* destination, int destinationWidth, int destinationHeight) {
  // Per destination column the source columns it covers: two (averaged), one, or the one that
  // covers it when the source is coarser.
  const auto range = [](int at, int sourceSize, int destinationSize) {
    if (sourceSize > destinationSize) {
      const int first = 2 * at;
      return std::pair<int, int>{first, std::min(first + 1, sourceSize - 1)};
    }
    const int only = sourceSize == destinationSize ? at : std::min(at / 2, sourceSize - 1);
    return std::pair<int, int>{only, only};
  };
  for (int y = 0; y < destinationHeight; ++y) {
    const auto [top, bottom] = range(y, sourceHeight, destinationHeight);
    for (int x = 0; x < destinationWidth; ++x) {
      const auto [left, right] = range(x, sourceWidth, destinationWidth);
      unsigned sum = 0;
      unsigned count = 0;
      for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
          sum += source[static_cast<std::size_t>(row) * sourceWidth + column];
          ++count;
        }
      destination[static_cast<std::size_t>(y) * destinationWidth + x] =
          static_cast<unsigned char>((sum + count / 2) / count);
    }
  }
}

void ScalePicture(const YuvPicture& source, YuvPicture& destination, int width, int height) {
  destination.Resize(width, height);
  ScalePlane(source.Plane(0), source.Width(), source.Height(), destination.Plane(0), width,
             height);
  for (int plane = 1; plane <= 2; ++plane)
    ScalePlane(source.Plane(plane), source.ChromaWidth(), source.ChromaHeight(),
               destination.Plane(plane), destination.ChromaWidth(), destination.ChromaHeight());
}

void BgrToFullRangePlanes(const unsigned char* pixels, std::size_t stride, int width, int height,
                          unsigned char* y, unsigned char* cb, unsigned char* cr) {
  const auto clamp = [](double value) {
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
  };
  for (int row = 0; row < height; ++row) {
    const unsigned char* line = pixels + static_cast<std::size_t>(height - 1 - row) * stride;
    for (int x = 0; x < width; ++x) {
      const double b = line[3 * x];
      const double g = line[3 * x + 1];
      const double r = line[3 * x + 2];
      const std::size_t at = static_cast<std::size_t>(row) * width + x;
      y[at] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
      cb[at] = clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      cr[at] = clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
  }
}

}  // namespace Blob2Bmp
