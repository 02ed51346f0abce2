// The research registration body and the registration server's reply.
#include <gtest/gtest.h>

#include "install/servicekit/research_data.h"

namespace servicekit {
namespace {

using platform::Bytes;

AppletServerSendRegistrationDataModel Model(const std::string& device, const std::string& serial,
                                            const std::string& questionnaire = std::string(300, 'q')) {
  AppletServerSendRegistrationDataModel model;
  model.SetDeviceID(device);
  model.SetSerialID(serial);
  model.SetCountryID("DE");
  model.SetQuestionnaire(questionnaire);
  return model;
}

TEST(RegistrationBody, LaysOutItsFieldsForEachSystemOfTheTable) {
  const std::string device(32, 'D');
  const auto model = Model(device, "SERIAL-0123456789-TOO-LONG");
  for (int minor = 4; minor <= 8; ++minor) {
    const auto body = model.ServerSendData(minor);
    ASSERT_TRUE(body) << minor;
    ASSERT_EQ(body->size(), 76u + 300u);
    EXPECT_EQ(std::string(body->begin(), body->begin() + 8), "01000100");
    EXPECT_EQ(std::string(body->begin() + 8, body->begin() + 40), device) << "32 characters fill the field";
    EXPECT_EQ(std::string(body->begin() + 40, body->begin() + 58), "SERIAL-0123456789-") << "cut at 18";
    EXPECT_EQ(std::string(body->begin() + 58, body->begin() + 60), "DE");
    EXPECT_EQ((*body)[60], minor << 4 | 1);
    EXPECT_EQ(Bytes(body->begin() + 61, body->begin() + 72), Bytes(11, 0));
    EXPECT_EQ(Bytes(body->begin() + 72, body->begin() + 76), (Bytes{0x00, 0x00, 0x01, 0x2C}));
  }
  const auto shortID = Model("PX-740", "S1").ServerSendData(6);
  ASSERT_TRUE(shortID);
  EXPECT_EQ(Bytes(shortID->begin() + 14, shortID->begin() + 40), Bytes(26, 0)) << "padded with NUL";
}

TEST(RegistrationBody, IsNothingWithoutEveryPart) {
  EXPECT_FALSE(Model("PX-740", "S1").HeaderDefaultData()) << "this system is past the table";
  EXPECT_FALSE(Model("PX-740", "S1").ServerSendData());
  for (int minor : {3, 9, 10}) EXPECT_FALSE(Model("PX-740", "S1").ServerSendData(minor)) << minor;
  EXPECT_FALSE(Model("", "S1").ServerSendData(6));
  EXPECT_FALSE(Model("PX-740", "").ServerSendData(6));
  EXPECT_FALSE(Model("PX-740", "S1", "").ServerSendData(6));
  EXPECT_FALSE(Model("PX-74\xC3\xA9", "S1").ServerSendData(6)) << "not ASCII";
}

TEST(KuriloReply, ReadsItsStateAndTheUpdatersAddress) {
  struct Case {
    const char* what;
    std::string reply;
    std::uint32_t state;
    const char* url;
  };
  const Case cases[] = {
      {"ok", "OK", 0, ""},
      {"ok with more", "OK\r\n701\r\nhttp://u.example/", 0, ""},
      {"failure", "NG\n701\nhttp://u.example/fetchwise", 7, "http://u.example/fetchwise"},
      {"failure by lines of CR LF", "NG\r\n150\r\nhttp://u.example/", 1, "http://u.example/"},
      {"code 0", "NG\n0\nhttp://u.example/", 8, "http://u.example/"},
      {"code 900", "NG\n900", 8, ""},
      {"a lone failure", "NG", 8, ""},
      {"empty", "", 8, ""},
      {"not text", "NG\n\xFF\xFE", 8, ""},
  };
  for (const Case& c : cases) {
    const KuriloServerReceiveDataModel reply(platform::AsBytes(c.reply));
    EXPECT_EQ(reply.ServerRespondState(), c.state) << c.what;
    EXPECT_EQ(reply.UpdaterURLString(), c.url) << c.what;
  }
  EXPECT_EQ(AppletServerReceiveDataModel().ServerRespondState(), 9u) << "no reply yet";
}

}  // namespace
}  // namespace servicekit
