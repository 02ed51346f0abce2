// Another process, which prints its answer to one question.
#include <iostream>
#include <string>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/files.h"

using namespace platform;

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Without a question, at() throws and the process ends abnormally instead of answering.
  const std::string& question = words.at(0);
  if (question == "path") {
    const FSSpec item{static_cast<std::int16_t>(std::stoi(words.at(1))), std::stoi(words.at(2)), Str63(words.at(3))};
    std::cout << *PosixPath(item);
  } else if (question == "id") {
    std::cout << GetFolderRef(words.at(1))->dirID;
  } else if (question == "lock") {
    // A refused lock is an answer too: its error number is printed and the exit status stays 0.
    std::cout << FileLock::TryLock(words.at(1)).error;
  } else if (question == "minute") {
    std::cout << RealMilliseconds(std::chrono::minutes(1));
  } else if (question == "self") {
    // The two truths print as digits with no space between them, so an identifier "a.b" with both
    // true gives "a.b 11".
    std::cout << MainBundle()->Identifier() << ' ' << (MainBundle() == ThisBundle()) << MainBundle()->IsLoaded();
  } else if (question == "load") {
    // Answers by exit status alone, 0 for loaded, and prints nothing.
    return OpenBundle(words.at(1))->Load() ? 0 : 1;
  }
}
