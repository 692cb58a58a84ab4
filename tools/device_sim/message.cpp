/*
 * Turns messages into bytes for a stream socket and back: what EncodeMessage builds goes out
 * through WriteAll, and ReadMessage takes one message off the descriptor. Both directions use the
 * Le32 helpers, so the host's byte order does not matter. After ReadMessage returns false the
 * stream may stand in the middle of a message.
 */
#include "message.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace VordaSim {

std::uint32_t ReadLe32(const char* bytes) {
  // Where char is signed, a byte such as 0x80 would widen to 0xffffff80 and spoil the higher
  // bytes.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

void AppendLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

std::string EncodeMessage(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                          std::string_view payload) {
  std::string out;
  out.reserve(24 + payload.size());
  AppendLe32(out, command);
  AppendLe32(out, arg0);
  AppendLe32(out, arg1);
  AppendLe32(out, std::uint32_t(payload.size()));
  AppendLe32(out, 0);
  // The magic is the command's complement, which ReadMessage checks: OKAY is 0x59414b4f, so
  // 0xa6beb4b0.
  AppendLe32(out, command ^ 0xffffffffu);
  out.append(payload);
  return out;
}

static bool ReadExact(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd, buffer + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

static bool KnownCommand(std::uint32_t command) {
  return command == kCnxn || command == kAuth || command == kOpen || command == kOkay ||
         command == kWrte || command == kClse;
}

bool ReadMessage(int fd, Message& message, std::uint32_t maxPayload) {
  char header[24];
  if (!ReadExact(fd, header, sizeof header)) return false;
  message.command = ReadLe32(header);
  message.arg0 = ReadLe32(header + 4);
  message.arg1 = ReadLe32(header + 8);
  const std::uint32_t length = ReadLe32(header + 12);
  const std::uint32_t magic = ReadLe32(header + 20);
  // Checked before the payload is sized, so an oversized length allocates nothing; message already
  // holds the new header fields.
  if (magic != (message.command ^ 0xffffffffu) || !KnownCommand(message.command) ||
      length > maxPayload)
    return false;
  message.payload.assign(length, '\0');
  return length == 0 || ReadExact(fd, message.payload.data(), length);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here instead of a SIGPIPE that would end the
    // process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace VordaSim
