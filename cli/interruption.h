// Ctrl-C and termination requests. The handler only records the request; the run notices
// it between frames (and in waits on ffmpeg), fails like any other failure, and so leaves
// nothing half-written: temporary files are removed and ffmpeg is ended on the way out.
// Then the process ends as the request asked (by the same signal on Linux).
#pragma once

namespace quivera {

// Starts listening for SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows).
// A signal that was ignored when we started (a command started with nohup or in the
// background) stays ignored.
void CatchInterruptions();

// True once an interruption was requested.
bool Interrupted();

// Ends the process as the interruption asked, once everything is cleaned up: by the
// signal's own default action on Linux; with exit code `code` on Windows.
[[noreturn]] void EndInterrupted(int code);

}  // namespace quivera
