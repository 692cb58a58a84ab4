#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The framing of the adb device protocol: a 24-byte little-endian header and a payload.

namespace VordaSim {

constexpr std::uint32_t MakeCommand(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) | std::uint32_t(std::uint8_t(name[1])) << 8 |
         std::uint32_t(std::uint8_t(name[2])) << 16 | std::uint32_t(std::uint8_t(name[3])) << 24;
}

constexpr std::uint32_t kCnxn = MakeCommand("CNXN");
constexpr std::uint32_t kAuth = MakeCommand("AUTH");
constexpr std::uint32_t kOpen = MakeCommand("OPEN");
constexpr std::uint32_t kOkay = MakeCommand("OKAY");
constexpr std::uint32_t kWrte = MakeCommand("WRTE");
constexpr std::uint32_t kClse = MakeCommand("CLSE");

// AUTH's arg0: what the payload is.
constexpr std::uint32_t kAuthToken = 1;
constexpr std::uint32_t kAuthSignature = 2;
constexpr std::uint32_t kAuthPublicKey = 3;
constexpr std::size_t kAuthTokenSize = 20;

constexpr std::uint32_t kVersion = 0x01000001;
constexpr std::uint32_t kMaxData = 262144;

struct Message {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string payload;
};

// Encodes a whole message (checksum 0, as version 0x01000001 allows).
std::string EncodeMessage(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                          std::string_view payload);

// Reads one message. False on a closed socket, a short read, a wrong magic, an unknown
// command or a payload longer than maxPayload: the caller drops the connection.
bool ReadMessage(int fd, Message& message, std::uint32_t maxPayload);

// Writes all bytes; false when the socket failed.
bool WriteAll(int fd, std::string_view bytes);

std::uint32_t ReadLe32(const char* bytes);
void AppendLe32(std::string& out, std::uint32_t value);

}  // namespace VordaSim
