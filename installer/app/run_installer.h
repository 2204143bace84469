// Start-up: the launcher restarts the program elevated; the elevated copy runs the wizard.
#pragma once

namespace quivera {

// The elevated copy is started with this marker; it is found anywhere in the command
// line, case-sensitively.
bool HasElevationMarker(const wchar_t* commandLine);

// Runs the wizard when the marker is present (exit code 0), otherwise starts the elevated
// copy and returns 0 when the shell started it, 1 when it did not (elevation declined).
int RunInstaller(const wchar_t* commandLine);

}  // namespace quivera
