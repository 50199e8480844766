// Modal message boxes for failures the game reports outside its own widgets.
#pragma once

// The service behind show_message_box; tests install a recorder.
class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual void show(const char* text, const char* caption) = 0;
};

// The GTK message dialog unless a test installed another service (nullptr restores it).
void set_message_box_service(MessageBoxService* service);
void show_message_box(const char* text, const char* caption);
