// What olvex-scan shows to, and hears from, the person at the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace terminal {

// Holds each of standard input, output and error that the program was started without, so that no file that it opens
// later takes its number and receives what is meant for the terminal: a write there fails, as it would have.
void HoldStandardStreams();

// From now on Ctrl-C, Ctrl-\, SIGTERM and SIGHUP only ask for the scan to stop, however many come.
void CatchInterrupts();
bool Interrupted();

// One line that is rewritten in place. Nothing appears unless standard error is a terminal.
void ShowProgress(int page, int percent);
void ClearProgress();

// A source tells why it stopped only in its alerts, which without a display go to standard error. This holds them
// back for as long as it lives, so that one sentence can be chosen to explain a failure.
class HeldAlerts {
 public:
  HeldAlerts();
  ~HeldAlerts();  // Passes on what has not been taken.
  HeldAlerts(const HeldAlerts&) = delete;
  HeldAlerts& operator=(const HeldAlerts&) = delete;

  // The first line of the first alert, or nothing. Drops the rest.
  std::string TakeFirst();
  // Drops everything held, for a failure that is told in other words.
  void Drop();

 private:
  std::FILE* real_ = stderr;
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* held_;
};

}  // namespace terminal
