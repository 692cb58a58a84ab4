#include "bridge/bounded_line.h"

#include <streambuf>

namespace Vorda {

BoundedLine ReadBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes) {
  using Traits = std::char_traits<char>;
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const Traits::int_type c = buffer.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      if (line.empty()) return BoundedLine::End;
      break;
    }
    if (Traits::to_char_type(c) == '\n') break;
    // One byte past the cap may still be the CR of a CR LF.
    if (line.size() > maxBytes) {
      line.clear();
      return BoundedLine::TooLong;
    }
    line.push_back(Traits::to_char_type(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxBytes) {
    line.clear();
    return BoundedLine::TooLong;
  }
  return BoundedLine::Read;
}

}  // namespace Vorda
