// The text colour of every game dialog, taken from the colour scheme.
#pragma once

class puObject;

// Gives a dialog's text label black when the red, green and blue of zoom_out_button's
// legend colour add up to less than 0.2, else white, with the scheme's alpha.
void dialog_text_colour_rule(puObject* text);
