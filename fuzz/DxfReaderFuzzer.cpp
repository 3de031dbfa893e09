// The reference host's DXF readers: its own drawings and the one-image
// files of the CAD link (AutoCAD family), and the TurboCAD import reader.
// What the first reads is written back and must read again.
#include "tools/cadhost/DxfFile.h"
#include "tools/cadhost/TcadDxf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rastrel::cadhost;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  DxfContent content;
  QString error;
  if (ReadDxf(bytes, &content, &error)) {
    Drawing drawing;
    for (const BlockDefinition& b : content.blocks) drawing.DefineBlock(b);
    for (const ImagePlacement& im : content.modelImages) drawing.AddImage(im);
    DxfContent again;
    if (!ReadDxf(WriteDrawingDxf(drawing), &again, &error)) __builtin_trap();
  }
  (void)ReadDxfImages(bytes, &error);
  return 0;
}
