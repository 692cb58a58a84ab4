#pragma once

#include <string>
#include <vector>

#include "bridge/command_line.h"
#include "bridge/device_bridge.h"
#include "sections/background_jobs.h"
#include "sections/job_context.h"

// "Convert Record to MPEG": a recording made into its film in one job, without a frame file
// or a merged blob on the disk. The video parts that are not here whole are fetched first;
// blob2bmp tells the size of the first frame it keeps, then streams the recording's frames,
// decoded into raw pictures in the merge's order, straight into ffmpeg.

namespace Vorda {

struct RecordFilmInput {
  // The video parts to fetch first; empty when every one is here whole (no device needed).
  std::vector<Transfer> pulls;
  // blob2bmp telling the pictures' size (--yuv-size), and streaming them (--yuv-stream).
  CommandLine sizer;
  CommandLine streamer;
  // ffmpeg alone, without arguments: they need the pictures' size (RawFilmArguments).
  CommandLine ffmpeg;
  std::vector<std::string> inputOptions;
  std::vector<std::string> outputOptions;
  std::string film;
  // The files the frames are read from, noted with the film: a film made from files that
  // changed since is made again.
  std::vector<std::string> sources;
  // The record the fetched parts are noted for in the origin book.
  std::string recordFile;
};

JobEnd RecordFilmWork(const JobContext& context, const RecordFilmInput& input,
                      const JobControl& job);

}  // namespace Vorda
