// A server's reply, as the fetch pipeline checks it before it keeps it:
// the bytes directly, and the same bytes as a downloaded file.
#include "acquisition/ReplyCheck.h"
#include "base/PrintableText.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const rastrel::TReplyCheck direct = rastrel::CheckReplyBytes(bytes, bytes.size());
  // A failed check always says why.
  if (!direct.Ok && direct.ErrorText.isEmpty()) __builtin_trap();
  const QString file = rastrel::fuzz::WriteInput(QStringLiteral("reply.png"), data, size);
  const rastrel::TReplyCheck fromFile = rastrel::CheckReplyFile(file);
  // The file's check also walks the image to its end.
  const bool whole = rastrel::ImageIsWhole(data, static_cast<qint64>(size));
  if (fromFile.Ok != (direct.Ok && whole)) __builtin_trap();
  // The reply as a terminal would show it: no control character but line
  // breaks and tabs gets through.
  const QString shown = rastrel::PrintableServerText(bytes);
  for (const QChar c : shown)
    if (c != u'\n' && c != u'\r' && c != u'\t' && c.category() == QChar::Other_Control) __builtin_trap();
  return 0;
}
