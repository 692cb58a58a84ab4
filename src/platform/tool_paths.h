#pragma once

// Where the program finds its tools and keeps its data. Every path is relative to the
// working folder: the tools live in a "Tools" folder beside it. Like the rest of
// src/platform/, this is where one platform is told from another.

namespace Vorda::Platform {

#ifdef _WIN32
inline constexpr const char* kAdbPath = "..\\Tools\\platform-tools\\adb.exe";
inline constexpr const char* kFfmpegPath = "..\\Tools\\ffmpeg.exe";
inline constexpr const char* kBlob2BmpPath = "..\\Tools\\blob2bmp.exe";
inline constexpr const char* kLocalDataFolder = ".\\data";
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr const char* kAdbPath = "../Tools/platform-tools/adb";
inline constexpr const char* kFfmpegPath = "../Tools/ffmpeg";
inline constexpr const char* kBlob2BmpPath = "../Tools/blob2bmp";
inline constexpr const char* kLocalDataFolder = "./data";
inline constexpr char kFolderSeparator = '/';
#endif

}  // namespace Vorda::Platform
