// Which renderers colour pixels on the processor, known by the names they give themselves.
#include "platform/renderer_probe.h"

bool is_software_renderer(const std::string& renderer_name) {
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (renderer_name.find(software) != std::string::npos) return true;
  return false;
}
