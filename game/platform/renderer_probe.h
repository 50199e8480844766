// Which renderer the display's OpenGL draws with, asked before the game opens its window.
#pragma once

#include <string>

// The GL_RENDERER text of a context on the default display, made on a window that is never
// shown; "" when there is no display or no OpenGL.
std::string probe_renderer_name();

// True for a renderer that colours pixels on the processor (Mesa's llvmpipe, softpipe and
// the classic software rasterizer).
bool is_software_renderer(const std::string& renderer_name);
