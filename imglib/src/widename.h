// Names on Windows: the programs hold every name as UTF-8 and the system
// takes UTF-16 through its wide API. Only the Windows files of the project
// include this header.
#ifndef IMGLIB_SRC_WIDENAME_H
#define IMGLIB_SRC_WIDENAME_H

#include <string>

namespace imgint {

// The UTF-16 form of a UTF-8 name. Bytes that are no UTF-8 are taken in the
// system's ANSI code page, as a narrow Windows call would take them.
[[nodiscard]] std::wstring wideName(const std::string &name);

// The UTF-8 form of a UTF-16 name (an unpaired surrogate becomes U+FFFD).
[[nodiscard]] std::string utf8Name(const std::wstring &name);

}  // namespace imgint

#endif
