// Checks a Standard MIDI File before it is handed to the synthesizer's player.
#pragma once

#include <cstddef>

// The length in microseconds of the song in `data` (tempo changes applied, tracks played
// together), or -1 when it is not a well-formed Standard MIDI File with metrical timing.
// The player repeats a tune without end; one of zero length would restart without pause.
long long midi_song_length_us(const unsigned char* data, std::size_t size);
