// Replays a fuzz target's corpus once, each file through the target's entry
// point, in a build without libFuzzer (the test suite, the sanitizer build):
// a reader that breaks on a kept input fails the suite, in seconds.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR_OR_FILE...\n", argv[0]);
    return 2;
  }
  QStringList files;
  for (int i = 2; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    } else {
      files << arg;
    }
  }
  files.sort();
  if (files.isEmpty()) {
    std::fprintf(stderr, "%s: no inputs to replay\n", argv[1]);
    return 1;
  }
  for (const QString& path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[1], qPrintable(path));
      return 1;
    }
    const QByteArray bytes = f.readAll();
    // libFuzzer hands the target a buffer of exactly the input's length.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
  }
  std::printf("%s: replayed %lld inputs\n", argv[1], static_cast<long long>(files.size()));
  return 0;
}
