// The message window's widgets: the scrolling text box, the chat line with "Send", and the
// "Hide", colour and "Quit" buttons. Game thread only.
#pragma once

class puObject;

// Creates and shows the widgets in the lower left corner; "Send" takes over the Return key.
void open_chat_window();
// Deletes the widgets (after the network thread has ended) and empties the history.
void delete_message_window();
// "Hide" / "Show": folds the window down to the chat line and back.
void toggle_chat_window(puObject*);
// Colour button callback: the button's theme becomes the chat theme.
void select_chat_colour(char letter);
void apply_chat_colours();
// "Send" (or Return): the line goes to the opponent and into the window.
void send_chat_line(puObject*);
// The chat's own echo: appended like any other text.
void append_chat_text(char* text);
// Gives the window's pending text and theme to the widgets; the caller holds the session lock.
void update_message_widgets();
