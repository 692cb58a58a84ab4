#pragma once

// What a command-line tool of ours (blobmerge) needs of its console.

namespace Vorda::Platform {

// True when standard error goes to a terminal (or console) a person watches.
bool StandardErrorIsTerminal();

// Calls `handler` when the user interrupts the tool (Ctrl+C). The handler runs as a signal
// handler: it may only set a lock-free atomic.
void OnInterrupt(void (*handler)(int));

// Past a file-size limit (ulimit -f) a write then fails as on a full disk, so the tool can
// cut its outputs back and say so, instead of being killed mid-write.
void KeepWritingPastFileSizeLimit();

}  // namespace Vorda::Platform
