// "Convert Record to MPEG" with the real tools: the parts fetched from the simulated device,
// blob2bmp streaming their JPEG frames into the real ffmpeg. Its film holds the frames the
// three steps (merge, BMP files, encode) put into theirs, in the same order.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "store/record_store.h"
#include "platform/process.h"
#include "support/jpeg_blob.h"

#include <turbojpeg.h>

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

const int kWidth = 160;
const int kHeight = 96;

// A smooth picture of its own for every index (a gradient whose colours move with it), so a
// frame out of its place shows as a large difference, and two good encodings as a small one.
std::string SmoothJpeg(int index) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 3));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* pixel = &pixels[static_cast<std::size_t>((y * kWidth + x) * 3)];
      pixel[0] = static_cast<unsigned char>((x * 255 / kWidth + index * 23) % 256);
      pixel[1] = static_cast<unsigned char>((y * 255 / kHeight + index * 41) % 256);
      pixel[2] = static_cast<unsigned char>((index * 67) % 256);
    }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(handle, pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg,
                                 &size, TJSAMP_420, 90, 0);
  std::string result;
  if (status == 0) result.assign(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  EXPECT_EQ(status, 0);
  return result;
}

// Two parts whose frames interleave by index (part 0 the even ones, part 1 the odd ones), as
// a recording split over two files is; frame `damaged` was overwritten after its start marker,
// so no decoder can read it and blob2bmp leaves it out.
struct Recording {
  std::string blob[2];
  std::string table[2];
};

Recording MakeRecording(int frames, int damaged) {
  Recording recording;
  for (int part = 0; part < 2; ++part) {
    recording.blob[part] = "part header";
    recording.table[part] = "Time;ImageIndex;ImageOffset\n";
  }
  for (int index = 0; index < frames; ++index) {
    const int part = index % 2;
    const std::string jpeg = index == damaged
                                 ? std::string("\xff\xd8 this frame was overwritten") +
                                       std::string(200, '\0')
                                 : SmoothJpeg(index);
    recording.table[part] += std::to_string(1000 + index * 33) + ";" + std::to_string(index) +
                             ";" + std::to_string(recording.blob[part].size()) + "\n";
    recording.blob[part] += BlobFrame(jpeg);
  }
  return recording;
}

class RecordFilmEndToEndTest : public EndToEndTest {
protected:
  // The recording as the app leaves it on the device: its description in the app's folder.
  void PutRecording(const Recording& recording) const {
    std::string description;
    for (int part = 0; part < 2; ++part) {
      const std::string name = "VordaARApp/r5/video_" + std::to_string(part);
      PutStorageFile(name + ".blob", recording.blob[part]);
      PutStorageFile(name + ".supp", recording.table[part]);
      description += "VideoBlobFile /sdcard/" + name + ".blob\n";
      description += "SuppVideoDataFile /sdcard/" + name + ".supp\n";
    }
    PutStorageFile("VordaARApp/log5.log", description);
  }

  void ChooseTheRecording() {
    Press(Button("Get All Records From Device"));
    Choose(RecordChooser(), "log5.log");
  }

  static std::size_t FilesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder))
      ++count;
    return count;
  }
};

// The PSNR of every frame of `film` against the same frame of `reference`, as ffmpeg's psnr
// filter measures it ("inf" for frames that are the same). Frame n is paired with frame n: an
// MPEG program stream gives only some frames a time, and the times ffmpeg guesses for the
// others depend on how many threads x264 encoded with, so pairing by time put frames beside
// their neighbours on some machines.
std::vector<double> FramePsnr(const fs::path& film, const fs::path& reference,
                              const fs::path& statsFile) {
  const Vorda::Platform::ToolResult run = Vorda::Platform::RunTool(
      {FindOnPath("ffmpeg").string(), "-v", "error", "-i", film.string(), "-i",
       reference.string(), "-lavfi",
       "[0:v]setpts=N[film];[1:v]setpts=N[reference];[film][reference]psnr=stats_file=" +
           statsFile.string(),
       "-f", "null", "-"});
  EXPECT_TRUE(run.Succeeded()) << run.errorTail;
  std::vector<double> values;
  std::ifstream stats(statsFile);
  for (std::string line; std::getline(stats, line);) {
    const std::size_t at = line.find("psnr_avg:");
    if (at == std::string::npos) continue;
    const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
    values.push_back(value == "inf" ? INFINITY : std::stod(value));
  }
  return values;
}

TEST_F(RecordFilmEndToEndTest, TheFilmHoldsTheFramesOfTheThreeStepsInTheirOrder) {
  const int frames = 31;
  PutRecording(MakeRecording(frames, /*damaged=*/12));
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();

  Press(Button("Convert Record to MPEG"));
  const fs::path film = workspace.WorkPath("data/mpeg5.mpeg");
  ASSERT_TRUE(fs::exists(film));
  // Decoded again, the film holds the 30 frames ffmpeg wrote and blob2bmp sent.
  EXPECT_EQ(StatusLine(), "Film written: ./data/mpeg5.mpeg, 30 frames, 1.0 s, checked");
  const std::optional<Vorda::FilmStanding> checked = Vorda::RecordStore("./data").FilmOf("log5.log");
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->Checked());
  EXPECT_EQ(checked->note.streamed, 30u);
  EXPECT_EQ(checked->note.counted, 30u);
  // Nothing but the fetched parts and the film: no merged blob, no frame file.
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/blob5.blob")));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("imgs")));
  const fs::path onePress = workspace.Root() / "one-press.mpeg";
  fs::rename(film, onePress);

  // The three steps, pressed as the operator does.
  Press(Button("Merge Current Record Data"));
  Press(Button("Convert Blob to BMP"));
  const std::size_t written = FilesIn(workspace.WorkPath("imgs/imgs5"));
  EXPECT_EQ(written, static_cast<std::size_t>(frames - 1));
  // The merged blob holds the damaged frame too, so the three steps say their film is short.
  wxTEST_DIALOG(
      Press(Button("Convert BMP to MPEG")),
      ExpectInformation("The film was made from 30 BMP frames in ./imgs/imgs5, but the merged "
                        "video ./data/blob5.blob holds 31 frames.\n\nThe other frames were not "
                        "written (writing stopped early, on a full disk for example, or they "
                        "were damaged). Press \"Convert Blob to BMP\" and then \"Convert BMP to "
                        "MPEG\" again for the whole record."));

  EXPECT_EQ(CountedFrames(onePress), std::to_string(written) + "\n");
  EXPECT_EQ(CountedFrames(film), std::to_string(written) + "\n");
  const std::vector<double> psnr = FramePsnr(onePress, film, workspace.Root() / "psnr.log");
  ASSERT_EQ(psnr.size(), written);
  for (std::size_t i = 0; i < psnr.size(); ++i) EXPECT_GE(psnr[i], 35.0) << "frame " << i;
}

// The words of a field, split at blanks (the default fields need no quoting).
std::vector<std::string> WordsOf(const wxString& text) {
  std::vector<std::string> words;
  std::istringstream stream(text.utf8_string());
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// The mean PSNR, in RGB, of a film's frames against the frame files in `frames` (in their
// names' order), each paired with the one of its number. The film is first decoded into
// picture files as its decoder gives them: read live beside the frame files, ffmpeg 5.1 put
// some of an MPEG program stream's frames beside others than their own. The film's colour tags
// say how it is brought to RGB.
double MeanPsnrAgainstFrames(const fs::path& film, const fs::path& frames,
                             const fs::path& scratch) {
  fs::create_directories(scratch);
  const std::string ffmpeg = FindOnPath("ffmpeg").string();
  const Vorda::Platform::ToolResult decoded = Vorda::Platform::RunTool(
      {ffmpeg, "-v", "error", "-i", film.string(), "-vsync", "passthrough",
       (scratch / "film_%05d.png").string()});
  EXPECT_TRUE(decoded.Succeeded()) << decoded.errorTail;
  const fs::path statsFile = scratch / "psnr.log";
  const Vorda::Platform::ToolResult run = Vorda::Platform::RunTool(
      {ffmpeg, "-v", "error", "-pattern_type", "glob", "-framerate", "30", "-i",
       (scratch / "film_*.png").string(), "-pattern_type", "glob", "-framerate", "30", "-i",
       (frames / "*.bmp").string(), "-lavfi",
       "[0:v]format=rgb24[film];[1:v]format=rgb24[source];[film][source]psnr=stats_file=" +
           statsFile.string(),
       "-f", "null", "-"});
  EXPECT_TRUE(run.Succeeded()) << run.errorTail;
  double sum = 0;
  std::size_t count = 0;
  std::ifstream stats(statsFile);
  for (std::string line; std::getline(stats, line);) {
    const std::size_t at = line.find("psnr_avg:");
    if (at == std::string::npos) continue;
    const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
    // A frame the same as its source would make the mean infinite: count it as 100 dB.
    sum += value == "inf" ? 100.0 : std::stod(value);
    ++count;
  }
  std::size_t sources = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(frames))
    sources += entry.path().extension() == ".bmp" ? 1 : 0;
  EXPECT_EQ(count, sources) << "every frame paired";
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// What ffprobe tells of a film's video stream that the operator's player goes by: codec,
// picture format, range, colour tags, rate and the frames it counts. The rate is the stream's
// own (avg_frame_rate, from its timing information); r_frame_rate is ffprobe's guess from the
// few packets an MPEG program stream stamps, and those move with x264's choice of frame types.
std::string StreamFacts(const fs::path& film) {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  const Vorda::Platform::ToolResult run = Vorda::Platform::RunTool(
      {FindOnPath("ffprobe").string(), "-v", "error", "-select_streams", "v:0", "-count_frames",
       "-show_entries",
       "stream=codec_name,profile,pix_fmt,width,height,color_range,color_space,"
       "color_transfer,color_primaries,avg_frame_rate,nb_read_frames",
       "-of", "default=noprint_wrappers=1", film.string()},
      options);
  EXPECT_TRUE(run.Succeeded()) << run.errorTail;
  return run.output;
}

// The film of raw pictures is as true to the recording's frames as the film ffmpeg made when
// it decoded the JPEG frames itself (blob2bmp --jpeg-stream into its mjpeg pipe, with the
// same option fields), and a player finds the same kind of stream in both.
TEST_F(RecordFilmEndToEndTest, TheRawPictureFilmIsAsTrueAsTheJpegPipesAndTaggedTheSame) {
  const int frames = 31;
  PutRecording(MakeRecording(frames, /*damaged=*/12));
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();
  Press(Button("Convert Record to MPEG"));
  const fs::path film = workspace.WorkPath("data/mpeg5.mpeg");
  ASSERT_EQ(StatusLine(), "Film written: ./data/mpeg5.mpeg, 30 frames, 1.0 s, checked");

  // The JPEG pipe, from the parts the press fetched.
  const fs::path jpegFilm = workspace.Root() / "jpeg-pipe.mpeg";
  std::string pipe = Quoted(VORDA_BLOB2BMP) + " --jpeg-stream --parts";
  for (const char* part : {"video_0.blob", "video_0.supp", "video_1.blob", "video_1.supp"})
    pipe += " " + Quoted(workspace.WorkPath(std::string("data/") + part).string());
  pipe += " | " + Quoted(FindOnPath("ffmpeg").string()) + " -nostdin -v error";
  for (const std::string& word : WordsOf(VideoFields().at(1)->GetValue())) pipe += " " + Quoted(word);
  pipe += " -f image2pipe -c:v mjpeg -i -";
  for (const std::string& word : WordsOf(VideoFields().at(2)->GetValue())) pipe += " " + Quoted(word);
  pipe += " -y " + Quoted(jpegFilm.string());
  const Vorda::Platform::ToolResult piped = Vorda::Platform::RunTool({"/bin/sh", "-c", pipe});
  ASSERT_TRUE(piped.Succeeded()) << pipe << "\n" << piped.errorTail;

  // The recording's frames as the BMP route writes them.
  Press(Button("Merge Current Record Data"));
  Press(Button("Convert Blob to BMP"));
  const fs::path source = workspace.WorkPath("imgs/imgs5");
  ASSERT_EQ(FilesIn(source), static_cast<std::size_t>(frames - 1));

  const double raw = MeanPsnrAgainstFrames(film, source, workspace.Root() / "raw");
  const double jpeg = MeanPsnrAgainstFrames(jpegFilm, source, workspace.Root() / "jpeg");
  EXPECT_GE(raw, jpeg - 0.2) << "raw pictures " << raw << " dB, JPEG pipe " << jpeg << " dB";
  // A frame out of its place, or a picture in the wrong range, falls far below this.
  EXPECT_GE(raw, 30.0);

  const std::string facts = StreamFacts(film);
  EXPECT_NE(facts.find("nb_read_frames=30\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("color_range=tv\n"), std::string::npos) << facts;
  EXPECT_EQ(facts, StreamFacts(jpegFilm));
}

// The raw pictures' reader takes "-framerate" as their rate, as the image reader did: with an
// output rate of 30 the film repeats or drops frames, and the progress's total and the check
// count them as ffmpeg does.
TEST_F(RecordFilmEndToEndTest, TheInputRateIsThePicturesRate) {
  PutRecording(MakeRecording(30, -1));
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();
  const struct {
    const char* input;
    const char* counted;
    const char* status;
  } cases[] = {
      {"-framerate 15", "60\n",
       "Film written: ./data/mpeg5.mpeg, 60 frames, 2.0 s, checked: the 30 frames streamed make "
       "60 at its rate"},
      {"-framerate 60", "17\n",
       "Film written: ./data/mpeg5.mpeg, 17 frames, 0.6 s, checked: the 30 frames streamed make "
       "17 at its rate"},
      {"-framerate 30", "30\n", "Film written: ./data/mpeg5.mpeg, 30 frames, 1.0 s, checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    VideoFields().at(1)->SetValue(c.input);
    Press(Button("Convert Record to MPEG"));
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_EQ(CountedFrames(workspace.WorkPath("data/mpeg5.mpeg")), c.counted);
  }
}

// A film cut short after ffmpeg wrote it (the disk of a network share that lost its end, say)
// is found out by the check: it holds fewer frames than ffmpeg wrote, as ffprobe counts them.
TEST_F(RecordFilmEndToEndTest, AFilmCutShortAfterItWasWrittenIsNotChecked) {
  PutRecording(MakeRecording(90, -1));
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();
  // The real ffmpeg, which finds the film cut to half its size when it is asked to decode it.
  workspace.PutScriptTool(
      "ffmpeg", "case \" $* \" in *' -progress '*)\n"
                "  film=./data/mpeg5.mpeg\n"
                "  truncate -s $(( $(stat -c %s \"$film\") / 2 )) \"$film\" || exit 9\n"
                "esac\n"
                "exec '" + FindOnPath("ffmpeg").string() + "' \"$@\"\n");

  Press(Button("Convert Record to MPEG"));
  const fs::path film = workspace.WorkPath("data/mpeg5.mpeg");
  const std::string counted = CountedFrames(film);
  ASSERT_FALSE(counted.empty());
  const std::uint64_t frames = std::stoull(counted);
  EXPECT_LT(frames, 90u);
  EXPECT_EQ(StatusLine(), "Film written: ./data/mpeg5.mpeg, 90 frames, 3.0 s, not checked: it holds " +
                              std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                              ", ffmpeg wrote 90");
  const std::optional<Vorda::FilmStanding> note = Vorda::RecordStore("./data").FilmOf("log5.log");
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->Checked());
  EXPECT_EQ(note->note.counted, frames);
  EXPECT_EQ(note->note.encoded, 90u);
  EXPECT_EQ(note->note.streamed, 90u);
}

// An option ffmpeg refuses is told in ffmpeg's words, and no film is left: an encoder it does
// not have, and an input option only its image reader takes, which the raw pictures' reader
// does not.
TEST_F(RecordFilmEndToEndTest, AnEncoderThatRefusesItsOptionsIsToldInItsWords) {
  PutRecording(MakeRecording(6, -1));
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();
  const wxString input = VideoFields().at(1)->GetValue();
  const wxString output = VideoFields().at(2)->GetValue();
  const struct {
    const char* input;
    const char* output;
    const char* said;
  } cases[] = {
      {"-framerate 30", "-c:v nosuchcodec", "Unknown encoder 'nosuchcodec'"},
      {"-framerate 30 -start_number 5", "", "Option start_number not found."},
      {"-pattern_type glob -framerate 30", "", "Option pattern_type not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    VideoFields().at(1)->SetValue(c.input);
    VideoFields().at(2)->SetValue(*c.output == '\0' ? output : wxString(c.output));
    wxTEST_DIALOG(Press(Button("Convert Record to MPEG")),
                  ExpectErrorHolding("Encoding ./data/mpeg5.mpeg failed (exit status ", {c.said}));
    EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg5.mpeg")));
  }
  VideoFields().at(1)->SetValue(input);
}

// A recording none of whose frames can be read has no picture size to give ffmpeg: the film
// ends at blob2bmp's words, before ffmpeg runs, and none is written.
TEST_F(RecordFilmEndToEndTest, ARecordingWithoutAFrameToKeepIsToldInBlob2bmpsWords) {
  Recording recording;
  for (int part = 0; part < 2; ++part) {
    recording.blob[part] = "part header";
    recording.table[part] = "Time;ImageIndex;ImageOffset\n" + std::to_string(1000 + part) + ";" +
                            std::to_string(part) + ";" +
                            std::to_string(recording.blob[part].size()) + "\n";
    recording.blob[part] += BlobFrame("\xff\xd8 overwritten" + std::string(100, '\0'));
  }
  PutRecording(recording);
  ASSERT_NO_THROW(AttachDevice());
  ChooseTheRecording();
  wxTEST_DIALOG(Press(Button("Convert Record to MPEG")),
                ExpectErrorHolding("Reading the frames of log5.log failed (exit status ",
                                   {"blob2bmp said:"}));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg5.mpeg")));
}

}  // namespace
}  // namespace VordaTest
