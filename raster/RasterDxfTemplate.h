#pragma once

namespace rastrel {

// Group pairs of the one-image DXF drawing, one "code=value" per line.
const char* RasterDxfTemplate();

}  // namespace rastrel
