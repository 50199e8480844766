// GTK started once, on first use, inside a process that also runs GLUT.
#pragma once

// True when GTK could open a display. The first call starts GTK without letting it change
// the C locale, which would break the game's reading of decimal numbers.
bool gtk_ready();
// Lets GTK finish its pending work, such as taking a destroyed dialog off the screen; the X
// server has done it when this returns.
void drain_gtk_events();
