// A server's reply header lines, as the download engine reads them for the
// status text and the validators it keeps for a conditional request.
#include "fuzz/FuzzSupport.h"
#include "platform/DownloadEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rastrel::ReplyHeaders headers;
  for (const QByteArray& line : bytes.split('\n')) {
    rastrel::ReadReplyHeaderLine(line + '\n', &headers);
    // What is kept is one bounded line each.
    for (const QString* v : {&headers.statusText, &headers.etag, &headers.lastModified})
      if (v->size() > 1024 || v->contains(u'\n') || v->contains(u'\r')) __builtin_trap();
  }
  return 0;
}
