// Pure rules of the frame loop: the status line, the end-of-course text and the edge pan.
#pragma once

#include <cstddef>

// "name  n  Hole h  Par p": the name cut to 6 characters, n at most 99.
void format_status_line(char* out, std::size_t size, const char* name, int strokes, int hole, int par);

// The status line's text: "Waiting For Opponent" while an online player waits, the hole line
// while a course is loaded, "Finished Course" after its last hole, and null (the line keeps
// what it shows) while no course is loaded, as for a joiner waiting for the opponent's course.
const char* status_legend(const char* hole_line, int hole, int hole_count, bool waiting_for_opponent);

// The end-of-course text for `counted` players (those who played hole 1) with the given
// totals: a unique lowest total names its player, a shared one or any equal pair ties.
void format_winner_text(char* out, std::size_t size, int counted, const int totals[4],
                        const char* const names[4]);

// Pans camera_target x and y by 10 per edge the mouse is within 10 pixels of, by azimuth;
// each component stays in [-1600, 1536].
void apply_edge_pan(float target[3], float azimuth, int mouse_x, int mouse_y, int width, int height);

// True when the mouse is within 10 pixels of a window edge.
bool mouse_at_window_edge(int mouse_x, int mouse_y, int width, int height);
