// The game window's animated mouse cursor.
#include "platform/animated_cursor.h"

bool set_window_cursor_from_file(const char*) { return false; }
void restore_window_cursor() {}
