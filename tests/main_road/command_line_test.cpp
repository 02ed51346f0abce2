// olvex-scan as a user runs it.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <fstream>
#include <thread>

#include "tests/main_road/desk.h"
#include "tests/support/api/folders.h"

using picture::Picture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Reads raw bytes, so it serves for images as well as text. A file that cannot be opened gives an
// empty string.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Process {
 public:
  // The arguments are taken by value because argv points into these very strings, which must stay
  // alive until the spawn returns. The first one is a bare program name, looked up in the stage's
  // bin folder.
  explicit Process(Arguments arguments) {
    arguments[0] = test::StageFolder() / "bin" / arguments[0];
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens its error file itself, as its standard error, before the program starts.
    // Standard output stays the test's own.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_EQ(posix_spawn(&id_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Sends the signal, if one is given, and blocks until the process ends. An exit code comes back
  // as it is and a death by signal as a negative number, so exit 2 gives 2 and SIGKILL gives -9.
  // Call it once: the wait reaps the process, and its id means nothing afterwards.
  int Wait(int signal = 0) {
    int status = 0;
    if (signal) kill(id_, signal);
    waitpid(id_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  std::string Errors() const { return Contents(errors_); }

 private:
  // Counts over all objects of the class, so that each process writes to a file of its own:
  // errors1, errors2 and so on. These lie beside the scans folder, not in it, and so do not show
  // up in Files().
  static inline int count_ = 0;
  fs::path errors_ = test::Home() / ("errors" + std::to_string(++count_));
  pid_t id_ = 0;
};

class CommandLine : public Desk {
 protected:
  // Each test starts in an empty folder that is also the working directory. The spawned programs
  // inherit it, so a plain name such as "scan.png" means the same file to them and to the test.
  // The base constructor has already set a clock speed, which the one here replaces.
  CommandLine() {
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    fs::current_path(folder_);
    platform::SetClockSpeed(20);  // Slow enough that a busy machine is no silent scanner.
  }

  static Arguments Command(const Arguments& options) {
    Arguments command{"olvex-scan", "--source", "Sim Office"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }

  // The exit code must be above zero, which rules out a crash too, since Wait gives a signal as a
  // negative number. The expression has to match the whole error output: one line, with the
  // program's name in front and a full stop at the end.
  static void ExpectFailure(const Arguments& options, const std::string& words) {
    Process scan(Command(options));
    EXPECT_GT(scan.Wait(), 0) << words;
    EXPECT_THAT(scan.Errors(), testing::AllOf(testing::MatchesRegex("olvex-scan: [^\n]*\\.\n"), HasSubstr(words)));
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    // A directory is listed in no particular order, and the tests compare whole lists.
    std::ranges::sort(names);
    return names;
  }

  // A scan that has begun to write, of a scanner that then takes its time.
  Process StartSlowScan() {
    scanner.WarmUp(sim::Scanner::kForever);
    Process scan(Command({"--output", "slow.png"}));
    // The first file in the folder is the sign that the scan is under way. The loop gives up after
    // 30,000 sleeps of a millisecond, about half a minute. The caller gets a process that is still
    // running and has to end it through Wait with a signal.
    for (int waited = 0; Files().empty() && waited < 30'000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return scan;
  }

 private:
  fs::path folder_ = test::Home() / "scans";
  platform::usb::SharedDevices shared_;
};

// What the simulated scanner makes of a colour page.
Picture Converted(const Picture& color, int channels, int depth) {
  Picture result(color.Width(), color.Height(), channels, depth);
  for (std::uint32_t y = 0; y < color.Height(); ++y) {
    for (std::uint32_t x = 0; x < color.Width(); ++x) {
      // The weights add up to 256, so the shift by 8 divides them out again, and the 128 rounds to
      // nearest. White stays 255, and pure red gives (77 * 255 + 128) >> 8 = 77.
      const int gray = (77 * color.At(x, y, 0) + 150 * color.At(x, y, 1) + 29 * color.At(x, y, 2) + 128) >> 8;
      for (int c = 0; c < channels; ++c) {
        const int level = channels == 1 ? gray : color.At(x, y, c);
        // One bit is set from level 128 upwards. For 16 bits, 257 spreads the range exactly: 0
        // stays 0, 128 becomes 32896 and 255 becomes 65535.
        result.Set(x, y, c, depth == 1 ? level >= 128 : depth == 16 ? level * 257 : level);
      }
    }
  }
  return result;
}

TEST_F(CommandLine, ReturnsExactlyThePageInEveryModeAndTransfer) {
  const Picture page = sim::NoisePage(421, 500, kDpi).Image();
  picture::Save(page, "page.png");
  const struct {
    Arguments options;
    int channels, depth;
  } cases[] = {{{}, 3, 8},
               {{"--transfer", "native"}, 3, 8},
               {{"--depth", "16"}, 3, 16},
               {{"--mode", "gray"}, 1, 8},
               {{"--mode", "gray", "--transfer", "native"}, 1, 8},
               {{"--mode", "gray", "--depth", "16"}, 1, 16},
               {{"--mode", "gray", "--cap", "0x111F=1"}, 1, 8},
               {{"--mode", "bw"}, 1, 1},
               {{"--mode", "bw", "--transfer", "native"}, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    // The area is left, top, width and height in inches. At 300 dpi it comes to 9, 21, 300.999 and
    // 450 pixels, hence the crop of 301 by 450 below. It lies inside the page of 421 by 500, away
    // from all its edges.
    Arguments command = Command({"--dpi", "300", "--area", "0.03,0.07,1.00333,1.5", "--output", "scan.png"});
    // Process completes only the first argument, which is about to become the simulator. The scan
    // program behind the "--" therefore needs its full path, and must get it before the insertion
    // moves it from the front.
    command[0] = test::StageFolder() / "bin/olvex-scan";
    command.insert(command.begin(),
                   {"olvex-sim", "--model", "office", "--page", "page.png", "--page-dpi", "300", "--"});
    command.insert(command.end(), c.options.begin(), c.options.end());
    Process scan(command);
    ASSERT_EQ(scan.Wait(), 0) << scan.Errors();
    EXPECT_THAT(scan.Errors(), IsEmpty());
    EXPECT_EQ(picture::Load("scan.png"), Converted(page.Crop(9, 21, 301, 450), c.channels, c.depth));
  }
  // Looks at the file of the last case. 300 dpi divided by 0.0254 metres is 11811, or 0x2E23,
  // stored with the high byte first. The explicit length of 8 is needed because the text contains
  // zero bytes.
  EXPECT_THAT(Contents("scan.png"), HasSubstr(std::string("pHYs\0\0\x2E\x23", 8))) << "11811 pixels a metre";
}

// What a terminal shows of a run: the progress goes on one line, which is cleared at the end.
TEST_F(CommandLine, ExplainsItselfAndShowsProgressOnATerminal) {
  // The child only execs: the simulator's threads may hold locks that it would otherwise inherit.
  const std::string scan = test::StageFolder() / "bin/olvex-scan";
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(scan.c_str(), scan.c_str(), "--source", "Sim Office", "--dpi", "100", "--output", "page.png", nullptr);
    // Reached only if the exec failed. _exit leaves out the exit handlers and buffered output that
    // the child has copied from the test.
    _exit(127);
  }
  std::string shown;
  char buffer[256];
  // Once the child has gone, Linux ends the reading of a terminal with an error rather than with
  // zero bytes. Both stop the loop, so an error here is the normal end.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, got);
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_THAT(shown, testing::StartsWith("\rScanning page 1:   0 %"));
  EXPECT_THAT(shown, testing::EndsWith("\rScanning page 1: 100 %\r\033[K"));
  EXPECT_THAT(Files(), ElementsAre("page.png"));

  const std::string helpCommand = (test::StageFolder() / "bin/olvex-scan").string() + " --help";
  // The pipe carries standard output alone, so the help text has to go there and not to standard
  // error.
  FILE* help = popen(helpCommand.c_str(), "r");
  ASSERT_TRUE(help);
  std::string usage;
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, help)) > 0;) usage.append(buffer, got);
  EXPECT_EQ(pclose(help), 0);
  for (const char* option : {"--list", "--source", "--output", "--feeder", "--duplex", "--mode", "--depth", "--dpi",
                             "--area", "--transfer", "--cap", "--show-ui"})
    EXPECT_THAT(usage, HasSubstr(option));
  Process wrong({"olvex-scan", "--dpi"});
  EXPECT_EQ(wrong.Wait(), 2);
  EXPECT_THAT(wrong.Errors(), testing::MatchesRegex("olvex-scan: [^\n]*\\.\n"));
}

TEST_F(CommandLine, KeepsThePagesBeforeAJamAndNothingElse) {
  const auto pages = Pages(4);
  scanner.LoadFeeder(pages);
  scanner.Inject(sim::Fault::kJam, {.afterScans = 2, .line = 300});
  ExpectFailure({"--duplex", "--area", "0,0,1,2", "--output", "page%d.pnm"}, "jammed");
  ASSERT_THAT(Files(), ElementsAre("page1.pnm", "page2.pnm"));
  EXPECT_EQ((std::vector{picture::Load("page1.pnm"), picture::Load("page2.pnm")}), Images(pages, {0, 1}));
}

// The image streams of a PDF's pages, in page order, as qpdf decodes them.
std::vector<std::string> PdfImages(const fs::path& file) {
  const auto run = [](const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // A failed command returns a text that names it, which then turns up in the caller's
    // comparison.
    return pclose(pipe) == 0 ? output : "failed: " + command;
  };
  std::vector<std::string> images;
  const std::string listing = run("qpdf --show-pages --with-images '" + file.string() + "'");
  // The object number starts six characters on, after "/Im0: ", and runs to the next space: "/Im0:
  // 7 0 R" gives "7". The increment keeps the search from finding the same entry again.
  for (std::size_t at = 0; (at = listing.find("/Im0: ", at)) != std::string::npos; ++at) {
    const std::string object = listing.substr(at + 6, listing.find(' ', at + 6) - at - 6);
    images.push_back(run("qpdf --filtered-stream-data --show-object=" + object + " '" + file.string() + "'"));
  }
  return images;
}

// The samples in the byte order of a PDF, which puts the high byte of a 16-bit sample first. On a
// little-endian machine the bytes 34 12 become 12 34; samples of other depths pass unchanged.
std::string Samples(const Picture& picture) {
  std::string bytes(reinterpret_cast<const char*>(picture.Bytes().data()), picture.Bytes().size());
  if (picture.Depth() == 16 && std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  return bytes;
}

TEST_F(CommandLine, WritesEveryPageOfTheFeederIntoOnePdfOrTiff) {
  const auto pages = Pages(4);  // Two sheets, both sides.
  for (const char* output : {"job.pdf", "job.tif"}) {
    SCOPED_TRACE(output);
    // The job before has emptied the feeder, so each output needs it loaded again.
    scanner.LoadFeeder(pages);
    Process scan(Command({"--duplex", "--area", "0,0,1,2", "--output", output}));
    ASSERT_EQ(scan.Wait(), 0) << scan.Errors();
  }
  ASSERT_THAT(Files(), ElementsAre("job.pdf", "job.tif"));
  const std::vector<Picture> expected = Images(pages, {0, 1, 2, 3});
  EXPECT_EQ(system("qpdf --check job.pdf >/dev/null"), 0);
  const std::vector<std::string> images = PdfImages("job.pdf");
  ASSERT_EQ(images.size(), expected.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and a
  // page has 300 * 600 * 3 = 540,000 bytes.
  for (std::size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(images[i] == Samples(expected[i])) << "page " << i + 1;
  // The pipeline's status is that of the last grep, which accepts nothing but a line that is
  // exactly "4".
  EXPECT_EQ(system("tiffinfo job.tif 2>/dev/null | grep -c 'TIFF Directory' | grep -qx 4"), 0);
  // Nothing of the job's work is left behind. (A job of another case that failed may have kept its pages there,
  // in a folder of their own.)
  const fs::path work = test::Home() / "TemporaryItems";
  // With an error code, a missing folder makes an empty range instead of throwing.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(work, error)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("olvex-scan-")) << entry.path() << " was left";
  }
}

TEST_F(CommandLine, WritesNoPdfWhenTheFeederJams) {
  scanner.LoadFeeder(Pages(4));
  scanner.Inject(sim::Fault::kJam, {.afterScans = 2, .line = 300});
  ExpectFailure({"--duplex", "--area", "0,0,1,2", "--output", "job.pdf"}, "jammed");
  // Unlike separate page files, a single document is all or nothing: the two sides scanned before
  // the jam are not kept.
  EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CommandLine, SaysInOneLineWhatWentWrong) {
  ExpectFailure({"--output", "a.jpg"}, ".png");
  ExpectFailure({"--output", "a.png", "--mode", "sepia"}, "sepia");
  ExpectFailure({"--output", "a.png", "--dpi", "7"}, "7 dpi");
  ExpectFailure({"--output", "a.png", "--area", "9,0,1,1"}, "outside");
  ExpectFailure({"--output", "a.png", "--cap", "0x1123=999"}, "0x1123");
  ExpectFailure({"--output", "missing/a.png"}, "missing/a.png");
  ExpectFailure({"--output", "a%d.png", "--feeder"}, "feeder");
  ExpectFailure({"--output", "a.pdf"}, "--feeder or --duplex");
  // Comes last, so that none of the cases above can fail for want of a scanner.
  scanner.Unplug();
  ExpectFailure({"--output", "a.png"}, "switched on");
  EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CommandLine, AnInterruptCancelsCleanly) {
  Process scan = StartSlowScan();
  // 130 is 128 plus SIGINT's number 2. The program has to catch the signal and exit by itself, as
  // dying of it would give -2 here. The file that StartSlowScan saw must be gone as well.
  EXPECT_EQ(scan.Wait(SIGINT), 130);
  EXPECT_EQ(scan.Errors(), "olvex-scan: The scan was cancelled.\n");
  EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CommandLine, ASecondProcessGetsTheSourceOnlyWhenTheFirstIsGone) {
  Process first = StartSlowScan();
  ExpectFailure({"--output", "second.png"}, "in use by another program");
  // SIGKILL cannot be caught, so the source has to become free without any help from the process
  // that held it.
  EXPECT_EQ(first.Wait(SIGKILL), -SIGKILL);
  // The second scan starts on a machine that may be busy: at the real pace, a slow start is no silent scanner.
  platform::SetClockSpeed(1);
  // Takes back the endless warm-up, which would otherwise hold up the second scan too.
  scanner.WarmUp(0);
  Process second(Command({"--area", "0,0,1,1", "--output", "second.png"}));
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
}

}  // namespace
