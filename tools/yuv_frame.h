#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "jpeg_frame_decoder.h"
#include "yuv_picture.h"

// One JPEG frame decoded once, at full size, into a 4:2:0 video-range picture, with the
// verdict the BMP mode's full decode gives the same frame.

namespace Blob2Bmp {

// Frames in YCbCr or grey are decoded straight into planes, without colour conversion: 4:2:0
// chroma as it is, other samplings resampled to 4:2:0 (ResampleChroma), grey with chroma 128.
// A frame stored otherwise (RGB, CMYK) is decoded as the BMP mode decodes it and converted
// with JPEG's formulas, so its verdict is the BMP mode's too. Picture and scratch keep their
// memory from frame to frame.
FrameVerdict DecodeYuvFrame(JpegFrameDecoder& decoder, const unsigned char* data,
                            std::size_t size, YuvPicture& picture,
                            std::vector<unsigned char>& scratch, std::string& why);

}  // namespace Blob2Bmp
