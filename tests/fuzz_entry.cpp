// Runs one fuzz target's entry point on one input file under the memory
// limits the fuzzers run with (fuzz/limits): a single allocation above the
// malloc limit, or a peak resident size above the RSS limit, ends the run
// with a failure, as libFuzzer's -malloc_limit_mb and -rss_limit_mb end a
// fuzzing run. The entry points return 0 whatever they meet, so without
// these limits only a crash would tell a kept finding from a clean run.
//
// usage: fuzz_entry TARGET FILE, exit status 0 when the entry ran clean;
// fuzz_entry --allocate MIB [TIMES] allocates and fills MIB MiB TIMES times
// over, kept, so that a test can see the limits hold in this build.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define FUZZ_TARGET(name) extern "C" int name##_entry(const uint8_t *data, std::size_t size);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_MALLOC_LIMIT = 3;
constexpr int EXIT_RSS_LIMIT = 4;

struct Target {
    const char *name;
    int (*entry)(const uint8_t *, std::size_t);
};

#define FUZZ_TARGET(name) {#name, name##_entry},
constexpr Target TARGETS[] = {
#include "fuzz_targets.inc"
};
#undef FUZZ_TARGET

constexpr std::size_t MALLOC_LIMIT = std::size_t{FUZZ_MALLOC_LIMIT_MB} << 20;

// Called on every allocation, inside the allocator: nothing here may
// allocate, so the message is put together on the stack.
void checkAllocation(std::size_t size)
{
    if (size <= MALLOC_LIMIT)
        return;
    char text[96];
    int n =
        std::snprintf(text, sizeof text, "fuzz_entry: an allocation of %zu bytes passes the %d MiB limit\n",
                      size, FUZZ_MALLOC_LIMIT_MB);
    if (n > 0)
        (void)!write(2, text,
                     static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text);
    _exit(EXIT_MALLOC_LIMIT);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ENTRY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ENTRY_SANITIZED 1
#endif
#endif

#ifdef FUZZ_ENTRY_SANITIZED
// The sanitizer's allocator serves every allocation and tells its hooks of
// each, as libFuzzer's malloc limit is told.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, std::size_t),
                                                         void (*onFree)(const volatile void *));

namespace {

void onMalloc(const volatile void *, std::size_t size) { checkAllocation(size); }

void onFree(const volatile void *) {}

// The sanitizer takes the hooks only in pairs.
void watchAllocations()
{
    if (!__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree)) {
        std::fprintf(stderr, "fuzz_entry: cannot watch the allocations\n");
        std::exit(EXIT_USAGE);
    }
}

}  // namespace
#else
// Without a sanitizer the C library's allocator serves every allocation:
// this program's own allocation functions, which the libraries' calls reach
// too (operator new among them), check the size and hand the call on.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);

void *malloc(std::size_t size) noexcept
{
    checkAllocation(size);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    checkAllocation(count * size);
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size) noexcept
{
    checkAllocation(size);
    return __libc_realloc(p, size);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    checkAllocation(size);
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void **p, std::size_t alignment, std::size_t size) noexcept
{
    void *q = memalign(alignment, size);
    if (!q)
        return ENOMEM;
    *p = q;
    return 0;
}
}

namespace {

void watchAllocations() {}

}  // namespace
#endif

namespace {

// The status for a run whose peak resident size stayed within the limit.
int peakStatus()
{
    // The kernel's figure, so that a short-lived peak counts as well.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    long peakMb = usage.ru_maxrss / 1024;
    if (peakMb > FUZZ_RSS_LIMIT_MB) {
        std::fprintf(stderr, "fuzz_entry: a peak of %ld MiB resident passes the %d MiB limit\n", peakMb,
                     FUZZ_RSS_LIMIT_MB);
        return EXIT_RSS_LIMIT;
    }
    return 0;
}

int allocate(std::size_t mib, int times)
{
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (int i = 0; i < times; i++) {
        blocks.emplace_back(new unsigned char[mib << 20]);
        std::memset(blocks.back().get(), 1, mib << 20);
    }
    return peakStatus();
}

}  // namespace

int main(int argc, char **argv)
{
    watchAllocations();
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--allocate") == 0)
        return allocate(std::stoul(argv[2]), argc == 4 ? std::stoi(argv[3]) : 1);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_entry TARGET FILE\n");
        return EXIT_USAGE;
    }
    const Target *target = nullptr;
    for (const Target &t : TARGETS) {
        if (std::strcmp(t.name, argv[1]) == 0)
            target = &t;
    }
    if (!target) {
        std::fprintf(stderr, "fuzz_entry: no fuzz target %s\n", argv[1]);
        return EXIT_USAGE;
    }
    std::FILE *in = std::fopen(argv[2], "rb");
    if (!in) {
        std::fprintf(stderr, "fuzz_entry: cannot read %s\n", argv[2]);
        return EXIT_USAGE;
    }
    std::string bytes;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.append(block, n);
    std::fclose(in);

    target->entry(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return peakStatus();
}
