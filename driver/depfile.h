// The dependency file of a build, a rule for make: the written files depend
// on the script and on every picture the build read.
#ifndef GAMEPACK_DRIVER_DEPFILE_H
#define GAMEPACK_DRIVER_DEPFILE_H

#include <string>
#include <vector>

// path as make reads it in a rule: a space as "\ ", "$" as "$$", "#" as "\#",
// ":" as "\:", and, where the path stands as a target, "%" as "\%" so that
// its rule stays a plain one.
[[nodiscard]] std::string makeEscaped(const std::string &path, bool asTarget);

// The rule "targets: inputs", then an empty rule for each input after the
// first (the script), so that make, once a picture is gone, runs the build
// again and lets it say what is missing instead of stopping at a file it has
// no rule for. False when a path holds a line end, which make cannot read
// in a name.
[[nodiscard]] bool formatDepfile(const std::vector<std::string> &targets,
                                 const std::vector<std::string> &inputs, std::string &text);

#endif
