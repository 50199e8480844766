// The game window's animated mouse cursor, loaded from a RIFF "ACON" (.ani) file.
#pragma once

// Sets the cursor of the game window (the current GLX drawable) from an .ani file.
// A file that cannot be loaded leaves the normal arrow: never an invisible pointer.
bool set_window_cursor_from_file(const char* path);
// Puts the window's normal cursor back and frees the animated one.
void restore_window_cursor();
