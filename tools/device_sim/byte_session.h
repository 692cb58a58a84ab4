#pragma once

#include <string>
#include <string_view>

// A service that reads what the host writes on its stream and answers it: the sync service and
// a streamed install. The connection feeds it each WRTE's bytes and asks it for replies while
// it has room; it acknowledges the host's WRTE only once the session needs more input, so a
// host that sends faster than the device works is held back.

namespace VordaSim {

class ByteSession {
 public:
  // What one step did.
  enum class Step {
    kProgress,   // handled a request or a piece of one (reply bytes may have been added)
    kNeedInput,  // nothing left to do until more bytes arrive
    kQuit,       // finished, or met something broken: the stream should close
  };

  virtual ~ByteSession() = default;

  // Takes the bytes of one WRTE; requests may span or share packets.
  virtual void Feed(std::string_view bytes) = 0;

  // Does the next piece of work and appends its reply bytes to out.
  virtual Step Produce(std::string& out) = 0;
};

}  // namespace VordaSim
