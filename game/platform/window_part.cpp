// Showing a rectangle of the back buffer through GLX_MESA_copy_sub_buffer, which Mesa's
// software renderer offers: a frame that changed a small part costs that part alone.
#include "platform/window_part.h"

#include <GL/glx.h>

#include <cstring>

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// Looked up once per run, with the first context.
CopySubBuffer copy_sub_buffer() {
  static bool looked = false;
  static CopySubBuffer function = nullptr;
  if (looked) return function;
  Display* display = glXGetCurrentDisplay();
  if (!display) return nullptr;
  looked = true;
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
    function = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  return function;
}

}  // namespace

bool can_show_window_part() { return copy_sub_buffer() != nullptr; }

void show_window_part(int x, int y, int w, int h) {
  if (CopySubBuffer copy = copy_sub_buffer()) copy(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, w, h);
}
