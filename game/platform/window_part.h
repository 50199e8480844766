// Showing only a rectangle of the window's back buffer, where the display's OpenGL can.
#pragma once

// True when the current context's display can copy a part of the back buffer to the
// window (GLX_MESA_copy_sub_buffer); asked once per run.
bool can_show_window_part();

// Copies the rectangle (x, y from the bottom left, w x h) of the back buffer to the window.
void show_window_part(int x, int y, int w, int h);
