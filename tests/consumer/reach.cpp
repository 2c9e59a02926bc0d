// Tries to include one of the library's private headers, named by the build;
// a consumer that only links imglib must not find it.
#include "imglib.h"
#include PRIVATE_HEADER

int main() { return 0; }
