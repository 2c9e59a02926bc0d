// One build: from the script's path to the memory image, its two HEX files,
// the report and the exit status.
#ifndef GAMEPACK_DRIVER_BUILD_H
#define GAMEPACK_DRIVER_BUILD_H

// Runs the build of the script at scriptPath. Returns the process's exit
// status: 0 when both HEX files were written and the report printed, 1 after
// the one message that says why not.
[[nodiscard]] int runBuild(const char *scriptPath);

#endif
