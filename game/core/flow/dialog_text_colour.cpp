// The text colour of every game dialog, taken from the colour scheme.
#include "core/flow/dialog_text_colour.h"

#include <plib/pu.h>

#include <cstdlib>

#include "core/frame_loop.h"
#include "core/settings.h"

void dialog_text_colour_rule(puObject* text) {
  if (!text) return;
  float legend[4] = {0, 0, 0, 1};
  if (widgets.zoom_out_button)
    widgets.zoom_out_button->getColour(PUCOL_LEGEND, &legend[0], &legend[1], &legend[2], &legend[3]);
  float alpha = static_cast<float>(std::atof(settings.colour_alpha));
  float level = legend[0] + legend[1] + legend[2] < 0.2f ? 0.0f : 1.0f;
  text->setColour(PUCOL_LABEL, level, level, level, alpha);
}
