#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device.h"

// The little shell behind the "shell:" and "exec:" services and the shell protocol's
// "shell,v2,…:": echo, ls, rm, rm -r, pm, getprop, and
// the one loop that asks for the sizes of a record's files.
//
// Output is made a piece at a time, as the connection has room for it, the way the sync
// service makes its replies: a command line of a packet's length can name a folder of many
// files thousands of times over (ls dir/* dir/* …), and held whole its output would be
// thousands of times the packet. Made as it is sent, what the device holds stays at about a
// packet however slowly the client acknowledges. As on a phone, whose shell waits while the
// pipe to adb is full, a command runs only as far as its output is taken: ls and rm go on to
// their next argument once there is room, and a client that closes the stream early ends the
// command there.

namespace VordaSim {

struct Streams;

class ShellSession {
 public:
  // How the output goes to adb.
  enum class Framing {
    kRaw,            // standard output and error mixed, no exit status ("shell:", "exec:")
    kShellProtocol,  // packets for each stream, then one with the exit status ("shell,v2")
  };

  // Takes the command line; nothing runs before the first Produce.
  ShellSession(Device& device, std::string_view commandLine, Framing framing = Framing::kRaw);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  // Runs the next piece of the command and appends its output (lines end in \n) to out, as
  // the framing has it: one argument's worth for ls and rm, everything for the other commands.
  // A piece may add nothing. With the shell protocol, the exit status (1 when ls, rm or the
  // package manager complained, 127 for a program the shell does not know) comes in the last
  // piece. False once the command has finished; nothing is added then.
  bool Produce(std::string& out);

 private:
  bool Step(Streams& out);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VordaSim
