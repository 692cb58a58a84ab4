#pragma once

#include <string>
#include <vector>

// What a command-line tool of ours (blobmerge, blob2bmp) needs of its console.

namespace Vorda::Platform {

// True when standard error goes to a terminal (or console) a person watches.
bool StandardErrorIsTerminal();

// Calls `handler` when the user interrupts the tool (Ctrl+C). The handler runs as a signal
// handler: it may only set a lock-free atomic.
void OnInterrupt(void (*handler)(int));

// Past a file-size limit (ulimit -f) a write then fails as on a full disk, so the tool can
// cut its outputs back and say so, instead of being killed mid-write.
void KeepWritingPastFileSizeLimit();

// The tool's arguments after its own name, in UTF-8 like every narrow string of the program.
// Windows hands main() its arguments in the ANSI code page, where a name such as
// "bilder_ä" is no longer UTF-8 (and one outside the code page is lost).
std::vector<std::string> ToolArguments(int argc, char** argv);

}  // namespace Vorda::Platform
