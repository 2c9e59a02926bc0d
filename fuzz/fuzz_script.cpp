// Fuzz target: any bytes as a build script, parsed and laid out as far as
// the script's own names allow (its image files will not exist). No run has
// its log open here, so messages go to standard error only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/buildstate.h"
#include "imglib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size >= MAX_SCRIPT)
        return 0;
    imgParam.exit_on_error = 0;
    auto b = std::make_unique<Build>();
    if (parseScript(b->script, reinterpret_cast<const char *>(data), size, "fuzz.txt"))
        (void)layoutImage(*b);
    return 0;
}
