// The plug-in's dialogs in the test's own process, over a recording host, with the host's event loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "imaging/tone/dialogs/dialog_set.h"
#include "imaging/tone/tests/plugin_fixture.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "platform/core/api/clock.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/testing/scripted_user.h"

namespace tone::test {

using namespace std::chrono_literals;

class DialogTest : public PlugInTest {
 protected:
  DialogTest() {
    delete g_lpPlugInControler;
    g_lpPlugInControler = new CPlugInControler(MakeDialogs);
    g_lpPlugInControler->SetResourceHandle(PlugInResources());
    g_lpPlugInControler->SetHostInterface(&host);
  }
  ~DialogTest() override { g_lpPlugInControler->FinalizePlugIn(); }

  CPlugInInterface& PlugIn() { return *g_lpPlugInControler->GetPlugInInterface(); }
  CDialog& DialogOf(std::uint32_t id) { return *static_cast<CDialog*>(g_lpPlugInControler->DialogOfId(id)); }
  std::string TextOf(std::uint32_t id, std::int16_t item) { return DialogOf(id).Item(item)->Text().value_or("?"); }

  // The host's loop: every event to the plug-in, and a null event whenever the wait ends empty.
  void Route() {
    for (const platform::Deadline limit(10s); !user.IsDone() && !limit.Passed();) {
      const std::optional<platform::ReceivedEvent> event = platform::ReceiveEvent(20ms);
      platform::EventRecord record = event ? event->record : platform::EventRecord{};
      if (!event || !event->consumed) PlugIn().IsPlugInMessage(&record);
    }
    EXPECT_TRUE(user.IsDone());
  }
  template <class Block>
  std::vector<Block> SentBlocks(std::uint32_t id) {
    std::vector<Block> sent;
    for (const RecordingHost::Call& call : host.CallsOf("SetParameter")) {
      Block values{};
      std::memcpy(&values, call.data.data(), std::min(sizeof values, call.data.size()));
      if (call.id == id) sent.push_back(values);
    }
    return sent;
  }
  std::vector<std::uint32_t> Events() {
    std::vector<std::uint32_t> events;
    for (const RecordingHost::Call& call : host.CallsOf("NotifyEventToHost")) events.push_back(call.id);
    return events;
  }
  // A case calls this through ASSERT_NO_FATAL_FAILURE: the dialog's items are used next, and a dialog that did not
  // open has none.
  void OpenDialog(std::uint32_t id, std::uint8_t installHandler = 0) {
    tagPOINT where{80, 60};
    void* dialog = nullptr;
    ASSERT_EQ(PlugIn().ShowDialog(id, nullptr, &dialog, &where, installHandler), kOk);
    ASSERT_NE(g_lpPlugInControler->DialogOfId(id), nullptr) << "dialog " << id << " was shown but is not open";
    ASSERT_EQ(dialog, DialogOf(id).GetDialogRef());
  }
  // Keeps a picture of the dialog where TONE_SCREENSHOTS names a folder.
  void Screenshot(std::uint32_t id, const std::string& name) {
    const std::filesystem::path file = ::test::Home() / (name + ".png");
    ASSERT_TRUE(::test::SaveScreenshot(*DialogOf(id).Dialog(), file.string()));
    if (const char* keep = std::getenv("TONE_SCREENSHOTS")) {
      std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  ::test::ScriptedUser user;
};

}  // namespace tone::test
