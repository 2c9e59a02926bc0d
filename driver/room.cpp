// The room check of the layout: whether n more bytes fit the memory image
// at a position, and, where they do not, the place and message that say
// which entry or section did not fit.
#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"

namespace {

bool fitsBin(std::size_t pos, std::size_t n) { return pos <= BIN_SIZE && n <= BIN_SIZE - pos; }

}  // namespace

bool haveRoom(const Build &b, std::size_t pos, std::size_t n, Entry entry, std::size_t index)
{
    if (fitsBin(pos, n))
        return true;
    const Script &s = b.script;
    explainNoRoom(s, entry, index, pos + n);
    print(MSG_IMAGE_TOO_LARGE, entryName(s, entry, index).c_str());
    return false;
}

bool haveRoom(const Build &b, std::size_t pos, std::size_t n, const char *section)
{
    if (fitsBin(pos, n))
        return true;
    explainSectionNoRoom(b.script, section, pos + n);
    print(MSG_IMAGE_TOO_LARGE, section);
    return false;
}
