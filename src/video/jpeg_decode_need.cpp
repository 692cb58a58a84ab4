#include "video/jpeg_decode_need.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace Vorda {
namespace {

// The library's error exit jumps back here; only C data lives between setjmp and longjmp.
struct ErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char words[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
  ErrorExit* exit = reinterpret_cast<ErrorExit*>(info->err);
  (*info->err->format_message)(info, exit->words);
  std::longjmp(exit->back, 1);
}

// Warnings (a damaged marker the library passes over) do not stop a header read, as they do
// not stop the decoders.
void Quiet(j_common_ptr, int) {}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Reads the header up to the first scan, as jpeg_read_header leaves it: the sizes of the
// components in blocks are then known, and so is the first scan's number of components.
bool ReadHeader(jpeg_decompress_struct& info, ErrorExit& exit, const unsigned char* data,
                std::size_t size, JpegDecodeNeed& need) {
  info.err = jpeg_std_error(&exit.manager);
  exit.manager.error_exit = JumpBack;
  exit.manager.emit_message = Quiet;
  if (setjmp(exit.back) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  need.width = static_cast<int>(info.image_width);
  need.height = static_cast<int>(info.image_height);
  // The library decodes through whole-image coefficient buffers exactly then.
  need.severalScans = info.progressive_mode || info.comps_in_scan < info.num_components;
  if (need.severalScans) {
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& component = info.comp_info[i];
      need.coefficientBytes +=
          RoundUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
          RoundUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
          sizeof(JBLOCK);
    }
  }
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<JpegDecodeNeed> ReadJpegDecodeNeed(const unsigned char* data, std::size_t size,
                                                 std::string& why) {
  jpeg_decompress_struct info{};
  ErrorExit exit{};
  JpegDecodeNeed need;
  if (!ReadHeader(info, exit, data, size, need)) {
    why = exit.words;
    return std::nullopt;
  }
  return need;
}

std::string DescribeJpegDecodeNeed(const JpegDecodeNeed& need) {
  const std::uint64_t mebibytes = (need.coefficientBytes + (1u << 20) - 1) >> 20;
  return "a " + std::to_string(need.width) + "x" + std::to_string(need.height) +
         " picture in several scans, which would take " + std::to_string(mebibytes) +
         " MiB to decode";
}

}  // namespace Vorda
