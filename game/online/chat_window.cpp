// The message window's widgets: the text box, the chat line and its buttons, the colour themes.
#include "online/chat_window.h"

#include <plib/pu.h>
#include <plib/puAux.h>

#include <cstdio>
#include <cstring>

#include "core/flow/score_board.h"
#include "core/frame_loop.h"
#include "core/settings.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/online_dialogs.h"
#include "online/online_menu_rules.h"

namespace {

// Size of the buffer that build_chat_line fills with the outgoing line; its full size is passed
// there as the limit.
constexpr int CHAT_LINE_SIZE = 2000;
// Entry i is the theme letter of colour button i, matched by COLOUR_LEGENDS[i] and
// COLOUR_INDEX[i].
const char COLOUR_LETTERS[7] = {'G', 'W', 'Y', 'B', 'P', 'O', 'R'};
// PUI keeps a pointer to a legend, so each button's letter lives for the run.
const char* const COLOUR_LEGENDS[7] = {"G", "W", "Y", "B", "P", "O", "R"};

void set_theme_colours(puObject* widget, const float* background) {
  widget->setColour(PUCOL_FOREGROUND, background[0], background[1], background[2], 0.6f);
  widget->setColour(PUCOL_BACKGROUND, background[0], background[1], background[2], 0.8f);
  widget->setColour(PUCOL_HIGHLIGHT, background[0], background[1], background[2], 0.4f);
}

void on_colour_button(puObject* button) {
  // The user data points into COLOUR_INDEX, so index 4 selects 'P'. A button without user data
  // falls back to index 3, which is 'B'.
  const int index = button->getUserData() ? *static_cast<const int*>(button->getUserData()) : 3;
  select_chat_colour(COLOUR_LETTERS[index]);
}

// These indices live in static storage because each colour button keeps a pointer to one of them
// as its user data for as long as the button exists.
const int COLOUR_INDEX[7] = {0, 1, 2, 3, 4, 5, 6};

// The input line. PUI calls an input's callback for a click into it and for Esc and Tab as
// well as for Return; only Return may send the line, so the line notes which key ended it.
class ChatLine : public puInput {
 public:
  using puInput::puInput;
  int checkKey(int key, int updown) override {
    // The flag is true only while puInput::checkKey runs, so the callback it fires can read it. It
    // is cleared afterwards, so a later click or Tab callback finds it false. Only a key-down of
    // '\r' or '\n' sets it.
    return_pressed_ = (key == '\r' || key == '\n') && updown == PU_DOWN;
    int used = puInput::checkKey(key, updown);
    return_pressed_ = false;
    return used;
  }
  bool return_pressed() const { return return_pressed_; }

 private:
  bool return_pressed_ = false;
};

// The cast holds because this callback is attached only to the ChatLine made in open_chat_window.
void on_chat_line_callback(puObject* line) {
  if (static_cast<ChatLine*>(line)->return_pressed()) send_chat_line(line);
}

void delete_widget(puObject* widget) {
  if (widget) puDeleteObject(widget);
}

// Keeps the newest lines in view.
void scroll_to_bottom(puaLargeInput* box) {
  box->setTopLineInWindow(box->getNumLines() - box->getLinesInWindow());
}

}  // namespace

void open_chat_window() {
  MessageWindow& w = message_window;
  // A second call leaves the existing widgets alone instead of creating duplicates.
  if (w.message_widget) return;  // one window per session
  const int W = settings.window_width, H = settings.window_height;
  const puFont font(fonts.message_font, 17.0f, 0.0f);

  // The box starts at y 25, just above the chat line, and is H/4 high. With a 1024×768 window it
  // is 388 wide and 192 high, so its top is at 217, where the button row (H/4+25 to H/4+45)
  // begins.
  w.message_widget = new puaLargeInput(0, 25, W / 2 - 124, H / 4, 2, 15, 0);
  w.message_widget->setLegendFont(font);
  w.message_widget->setValidData(ALLOWED_MESSAGE_CHARS);
  w.message_widget->setValue(w.widget_text);

  w.send_button = new puOneShot(W / 2 - 174, 0, W / 2 - 124, 25);
  w.send_button->setLegend("Send");
  w.send_button->setCallback(send_chat_line);
  w.hide_chat_button = new puOneShot(0, H / 4 + 25, 40, H / 4 + 45);
  w.hide_chat_button->setLegend("Hide");
  w.hide_chat_button->setCallback(toggle_chat_window);
  w.quit_chat_button = new puOneShot(145, H / 4 + 25, 185, H / 4 + 45);
  w.quit_chat_button->setLegend("Quit");
  w.quit_chat_button->setCallback(ask_quit_online);
  for (int i = 0; i < 7; ++i) {
    // Each button is 15 pixels wide. Button 0 spans 40 to 55 and button 6 spans 130 to 145. The
    // row runs from the end of "Hide" (0 to 40) to the start of "Quit" (145).
    auto* button = new puOneShot(40 + 15 * i, H / 4 + 25, 55 + 15 * i, H / 4 + 45);
    const ChatTheme& theme = chat_theme(COLOUR_LETTERS[i]);
    button->setLegend(COLOUR_LEGENDS[i]);
    set_theme_colours(button, theme.background);
    button->setColour(PUCOL_LEGEND, theme.text[0], theme.text[1], theme.text[2], 1.0f);
    // setUserData takes a plain pointer; on_colour_button only reads through it.
    button->setUserData(const_cast<int*>(&COLOUR_INDEX[i]));
    button->setCallback(on_colour_button);
    w.colour_buttons[i] = button;
  }

  w.chat_input = new ChatLine(0, 0, W / 2 - 174, 25);
  w.chat_input->setLegendFont(font);
  w.chat_input->setValidData(ALLOWED_MESSAGE_CHARS);
  // Return in the input line sends it like "Send" does; a click into it only gives it the focus.
  w.chat_input->setCallback(on_chat_line_callback);
  // Return sends the line while the chat window is open.
  if (widgets.putt_button) widgets.putt_button->makeReturnDefault(0);
  // The putt button has just given up the Return default. delete_message_window hands it back.
  w.send_button->makeReturnDefault(1);
  w.chat_input->acceptInput();
  // The chat line gets the keyboard focus at once, so typing goes straight into it.
  puSetActiveWidget(w.chat_input, 0, 0);
}

void delete_message_window() {
  MessageWindow& w = message_window;
  // The widget is deactivated before deletion so PUI's active widget does not point at an object
  // about to be deleted.
  if (puActiveWidget() == w.chat_input || puActiveWidget() == w.message_widget) puDeactivateWidget();
  delete_widget(w.message_widget);
  delete_widget(w.chat_input);
  delete_widget(w.send_button);
  delete_widget(w.hide_chat_button);
  delete_widget(w.quit_chat_button);
  for (auto*& button : w.colour_buttons) {
    delete_widget(button);
    button = nullptr;
  }
  // Resetting the pointers lets open_chat_window build the window again and makes the null checks
  // in the other functions skip it.
  w.message_widget = nullptr;
  w.chat_input = nullptr;
  w.send_button = nullptr;
  w.hide_chat_button = nullptr;
  w.quit_chat_button = nullptr;
  w.message_history[0] = '\0';
  if (widgets.putt_button) widgets.putt_button->makeReturnDefault(1);
}

void toggle_chat_window(puObject*) {
  SessionLock lock;
  MessageWindow& w = message_window;
  // The function does nothing when the window is not open.
  if (!w.hide_chat_button || !w.message_widget) return;
  const int H = settings.window_height;
  // The text box is hidden in both branches and revealed again only when unfolding.
  w.message_widget->hide();
  const char* legend = w.hide_chat_button->getLegend();
  // The legend itself records the state: "Show" means the window is folded. Unfolding moves "Hide"
  // and "Quit" back up to H/4+25. Folding drops them to y 25, right above the chat line.
  if (legend && std::strcmp(legend, "Show") == 0) {
    w.hide_chat_button->setLegend("Hide");
    w.hide_chat_button->setPosition(0, H / 4 + 25);
    w.quit_chat_button->setPosition(145, H / 4 + 25);
    w.message_widget->reveal();
    for (auto* button : w.colour_buttons)
      if (button) button->reveal();
  } else {
    w.hide_chat_button->setLegend("Show");
    w.hide_chat_button->setPosition(0, 25);
    w.quit_chat_button->setPosition(145, 25);
    for (auto* button : w.colour_buttons)
      if (button) button->hide();
  }
}

void select_chat_colour(char letter) {
  SessionLock lock;
  message_window.chat_colour = letter;
  apply_chat_colours();
}

void apply_chat_colours() {
  MessageWindow& w = message_window;
  const ChatTheme& theme = chat_theme(w.chat_colour);
  const float* text = theme.text;
  if (w.message_widget) {
    // The box, its frame, slider and arrows all take the theme.
    puObject* parts[8] = {w.message_widget};
    int count = 1;
    // parts holds the box plus at most seven of its children. Any children beyond that keep their
    // old colours.
    for (puObject* child = w.message_widget->getFirstChild(); child && count < 8; child = child->getNextObject())
      parts[count++] = child;
    for (int i = 0; i < count; ++i) {
      set_theme_colours(parts[i], theme.background);
      parts[i]->setColour(PUCOL_LABEL, text[0], text[1], text[2], 1.0f);
      parts[i]->setColour(PUCOL_MISC, text[0], text[1], text[2], 0.6f);
    }
    w.message_widget->setColour(PUCOL_LEGEND, text[0], text[1], text[2], 1.0f);
  }
  if (w.send_button) {
    set_theme_colours(w.send_button, theme.background);
    w.send_button->setColour(PUCOL_LEGEND, text[0], text[1], text[2], 1.0f);
  }
  w.theme_switch_enabled = 'N';
}

void send_chat_line(puObject*) {
  MessageWindow& w = message_window;
  char line[CHAT_LINE_SIZE];
  // getStringValue may return null, which is handled as an empty line.
  const char* typed = w.chat_input ? w.chat_input->getStringValue() : "";
  {
    // The lock covers reading the role and names and writing the outbox. The local echo is
    // appended after the lock is released.
    SessionLock lock;
    build_chat_line(net_link.session_role, score_board.player_names[0], score_board.player_names[1],
                    typed ? typed : "", line, sizeof line);
    // The line is copied into the outbox and truncated to the outbox size if it is longer.
    std::snprintf(peer_traffic.chat_outbox, sizeof peer_traffic.chat_outbox, "%s", line);
  }
  append_chat_text(line);
  if (w.chat_input) {
    // The line is emptied and refocused so the next message can be typed straight away.
    w.chat_input->setValue("");
    w.chat_input->acceptInput();
    puSetActiveWidget(w.chat_input, 0, 0);
  }
}

void append_chat_text(char* text) { append_message_text(text); }

void update_message_widgets() {
  MessageWindow& w = message_window;
  // The flags are cleared only when the widget exists, so text or a theme change pending while the
  // window is closed is applied once it opens.
  if (w.widget_text_changed == 1 && w.message_widget) {
    w.message_widget->setValue(w.widget_text);
    scroll_to_bottom(w.message_widget);
    w.widget_text_changed = 0;
  }
  if (w.chat_colours_pending == 1 && w.message_widget) {
    apply_chat_colours();
    w.chat_colours_pending = 0;
  }
}
