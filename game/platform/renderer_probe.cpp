// Asks the display's OpenGL for its renderer through GLX on a window that is never mapped,
// so no window flashes up and nothing looking for the game's window can find it.
#include "platform/renderer_probe.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

std::string probe_renderer_name() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "";
  std::string name;
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
  if (XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes)) {
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes window_attributes{};
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &window_attributes);
    if (GLXContext context = glXCreateContext(display, visual, nullptr, True)) {
      if (glXMakeCurrent(display, window, context)) {
        if (const GLubyte* text = glGetString(GL_RENDERER)) name = reinterpret_cast<const char*>(text);
        glXMakeCurrent(display, None, nullptr);
      }
      glXDestroyContext(display, context);
    }
    XDestroyWindow(display, window);
    XFreeColormap(display, window_attributes.colormap);
    XFree(visual);
  }
  XCloseDisplay(display);
  return name;
}
