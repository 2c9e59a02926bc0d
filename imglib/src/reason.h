// The library's error procedure with the reason a load failed, kept beside
// imgError for imgGetReason. Private to the image library.
#ifndef IMGLIB_SRC_REASON_H
#define IMGLIB_SRC_REASON_H

namespace imgint {

// The one error procedure: keeps why (static text; null keeps "") as the
// reason, then records code as imgSetError does, ending the process under
// exit_on_error. imgSetError is this with no reason.
void setError(int code, const char *why);
// Keeps why as the reason without touching imgError: for the per-format
// loaders, which report no code when they decline or refuse a file.
void setReason(const char *why);

}  // namespace imgint

#endif
