#pragma once

#include <cstdint>
#include <limits>
#include <string>

// A sum of 64-bit counts a device or a file hands over (sizes, skipped frames): it stops at the
// largest value instead of wrapping, and knows when it did, so that a size of 2^64 - 1 and one
// of 2048 are never told as 1 KB.

namespace Vorda {

class CappedSum {
public:
  void Add(std::uint64_t value) {
    if (__builtin_add_overflow(m_value, value, &m_value)) {
      m_value = std::numeric_limits<std::uint64_t>::max();
      m_capped = true;
    }
  }
  std::uint64_t Value() const { return m_value; }
  // The true sum is more than Value().
  bool Capped() const { return m_capped; }
  bool operator==(const CappedSum&) const = default;

private:
  std::uint64_t m_value = 0;
  bool m_capped = false;
};

// "205 MB", or "more than 17592186044415 MB" for a sum past 64 bits.
std::string SizeText(const CappedSum& bytes);

}  // namespace Vorda
