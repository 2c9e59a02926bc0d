// The floor a PNG reader cannot go below: the zlib stream of a PNG file's
// image data chunks inflated and dropped, with nothing else done (no CRC, no
// row filters, no pixels). The peer of gamepack loading the same file in
// bench/peers.sh; it prints nothing and fails only when the stream does.
//
//   idat_inflate FILE.png
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

uint32_t bigEndian32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: idat_inflate FILE.png\n");
        return 2;
    }
    std::FILE *f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> file;
    std::array<unsigned char, 1 << 16> block{};
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) {
        file.insert(file.end(), block.data(), block.data() + n);
    }
    std::fclose(f);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return 1;
    }
    std::vector<unsigned char> out(1 << 16);
    int e = Z_OK;
    for (size_t at = 8; e == Z_OK && at + 12 <= file.size();) {
        uint32_t length = bigEndian32(&file[at]);
        if (length > file.size() - at - 12) {
            break;
        }
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            z.next_in = &file[at + 8];
            z.avail_in = length;
            // Until the chunk is used up and zlib holds no output back.
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                e = inflate(&z, Z_NO_FLUSH);
            } while (e == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        }
        at += 12 + size_t{length};
    }
    inflateEnd(&z);
    return e == Z_STREAM_END ? 0 : 1;
}
