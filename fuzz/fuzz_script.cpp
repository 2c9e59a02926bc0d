// Fuzz target: any bytes as a build script, parsed and laid out as if it
// stood beside the fixed pictures of fuzz/pictures/, so that the names the
// seed scripts use (a.bmp, b.pgm, c.pbm, d.ppm, e.bmp, f.bmp, p.png, w.pgm)
// load and the faces, graphics and texts reach their encoders. The input's
// length picks the shade settings, so that every dither method and other
// cut-offs are reached without a byte of the script taken for them. No run
// has its log open here, so messages go to standard error only. A UTF-8
// input is read as one, so the conversion and its places are reached too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "driver/buildstate.h"
#include "driver/names.h"
#include "driver/scriptcheck.h"
#include "imglib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size >= MAX_SCRIPT)
        return 0;
    imgParam.exit_on_error = 0;
    auto b = std::make_unique<Build>();
    b->scriptPath = std::string(FUZZ_PICTURES_DIR) + "/fuzz.txt";
    b->scriptDir = scriptDir(b->scriptPath);
    switch (size % 4) {
    case 1: b->shades.dither = Dither::Ordered; break;
    case 2: b->shades.dither = Dither::Diffusion; break;
    case 3: b->shades.cutoffs = Cutoffs{40, 120, 200}; break;
    default: break;
    }
    // Read as a build reads it (a UTF-8 input is converted first); every
    // other length reads to the end and looks at the pictures as --check does.
    ScriptSource source;
    decodeScript(std::string(reinterpret_cast<const char *>(data), size), ScriptEncoding::Auto, source);
    if (source.read.size() >= MAX_SCRIPT)
        return 0;
    bool all = (size / 4) % 2 == 1;
    bool read = readValues(b->script, std::move(source), b->scriptPath, all);
    bool clean = reportScript(b->script, all) && read;
    if (all)
        (void)checkContent(*b);
    else if (clean)
        (void)layoutImage(*b);
    return 0;
}
