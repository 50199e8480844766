// Keeps the audio libraries from printing their own errors when there is no sound card.
#pragma once

// Idempotent; call before the first OpenAL or FluidSynth call. Without a sound card the game
// runs silent on purpose, so the back ends' complaints about it are only noise.
void quiet_audio_back_ends();
