#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Takes a fuzz input apart: a few numbers first, then pieces of text split at a separator
// byte, so that one input can drive several arguments of a reader.

namespace VordaFuzz {

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size)
      : m_rest(reinterpret_cast<const char*>(data), size) {}

  std::uint64_t Number() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8 && !m_rest.empty(); ++i) {
      value = (value << 8) | static_cast<unsigned char>(m_rest.front());
      m_rest.remove_prefix(1);
    }
    return value;
  }

  // The text up to the next byte 0xFF (not included), or all that is left.
  std::string Piece() {
    const std::size_t end = m_rest.find('\xff');
    std::string piece(m_rest.substr(0, end));
    m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
    return piece;
  }

  std::string Rest() {
    std::string rest(m_rest);
    m_rest = {};
    return rest;
  }

private:
  std::string_view m_rest;
};

}  // namespace VordaFuzz
