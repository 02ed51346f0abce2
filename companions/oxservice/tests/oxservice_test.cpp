/*
 * Drives the built plugin through OxdInterface, from key list to verdict, failure reason and
 * warning. Each test makes its own small folder of manuals, signed or not, and opens a verifier on
 * it. One test reads the warning from standard error, and another lets a timer inspect and answer
 * the real message box while the alert call is still blocked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "companions/oxservice/api/oxd_interface.h"
#include "platform/signature/api/signature.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/markup_probe.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::signature;

// Makes a folder with a single page in it under the test's home. The name must not contain a
// slash, or it would become several nested folders.
fs::path Manuals(const std::string& name) {
  const fs::path folder = test::Home() / name;
  fs::create_directories(folder / "English");
  std::ofstream(folder / "English/index.html") << "manual";
  return folder;
}

std::unique_ptr<oxd::OxdInterface> Verifier(const fs::path& item) {
  return oxd::OxdInterface::Create(test::Component("OxService.plugin"), item);
}

TEST(OxService, PassesOnlyWhatAKeyOfTheFirstListSigned) {
  const KeyPair ours = GenerateKeyPair();
  const KeyPair theirs = GenerateKeyPair();
  const fs::path signedFolder = Manuals("signed");
  ASSERT_EQ(SignFolder(signedFolder, ours.secretKey), platform::kNoErr);
  const fs::path unsignedFolder = Manuals("unsigned");

  auto verifier = Verifier(signedFolder);
  ASSERT_TRUE(verifier);
  // The folder is properly signed here, yet without a key list the check must not pass.
  EXPECT_NE(verifier->VerifySignature(), oxd::kPassed) << "no key, no pass";
  // The maker's key comes last, after a stranger's key and a text that is no key, so a pass shows
  // that neither of them ends the search.
  ASSERT_TRUE(
      verifier->SetAuthorizedDeveloperCertificate({EncodeKey(theirs.publicKey), "garbage", EncodeKey(ours.publicKey)}));
  EXPECT_EQ(verifier->VerifySignature(), oxd::kPassed);
  EXPECT_EQ(verifier->FailureReason(), "");

  // Names on the other lists let nothing through that is not signed.
  auto other = Verifier(unsignedFolder);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->SetAuthorizedDeveloperCertificate({EncodeKey(ours.publicKey)}));
  ASSERT_TRUE(other->SetReliableSoftwarePackageNames({"unsigned", "dW5zaWduZWQ="}));
  ASSERT_TRUE(other->SetCodesignAwaitingSoftwarePackageNames({"unsigned", "dW5zaWduZWQ="}));
  // The folder's own name stands on both name lists and a valid key is set, so only the absent
  // signature can cause this refusal.
  EXPECT_NE(other->VerifySignature(), oxd::kPassed);
  EXPECT_EQ(other->FailureReason(), "It carries no signature.");

  // The same signed folder as above, but with only a stranger's key.
  auto wrongKey = Verifier(signedFolder);
  ASSERT_TRUE(wrongKey->SetAuthorizedDeveloperCertificate({EncodeKey(theirs.publicKey)}));
  EXPECT_NE(wrongKey->VerifySignature(), oxd::kPassed);
  EXPECT_FALSE(wrongKey->FailureReason().empty());
}

TEST(OxService, AnswersItsWarningWithDoNotInstallWhenUnattended) {
  auto verifier = Verifier(Manuals("warned"));
  ASSERT_TRUE(verifier);
  // No keys were set, which is why the warning below is expected to say that no maker is trusted.
  verifier->VerifySignature();
  // Capturing has to begin before the alert, which writes its text to standard error when no one
  // is there to read a window.
  testing::internal::CaptureStderr();
  EXPECT_EQ(verifier->ShowAuthenticAlert(), oxd::kDoNotInstall);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("“warned” could not be confirmed"), std::string::npos) << told;
  EXPECT_NE(told.find("No maker is trusted"), std::string::npos) << told;
  // Creation yields nothing both for an empty item and for a plugin file that does not exist.
  EXPECT_FALSE(oxd::OxdInterface::Create(test::Component("OxService.plugin"), ""));
  EXPECT_FALSE(oxd::OxdInterface::Create((test::Home() / "None.plugin").string(), "x"));
}

// An item whose file name is markup, as a server may name a download: the warning that quotes it, with a person at
// the screen, shows it as it stands.
TEST(OxService, ShowsAnItemsNameThatIsMarkupAsItStands) {
  ASSERT_TRUE(platform::StartWindowSystem());
  const ::test::ScriptedUser person;
  auto verifier =
      Verifier(Manuals(R"(<h1 style="color:red">SECURITY ALERT<h1><b>Call +1 555 0100<b><img src="logo.png">)"));
  ASSERT_TRUE(verifier);
  verifier->VerifySignature();
  std::optional<::test::MarkupSighting> sighting;
  QTimer look;
  // ShowAuthenticAlert blocks until the box closes, so this runs from the box's own event loop. A
  // tick that finds no visible message box returns and leaves the work to the next one, 50 ms
  // later.
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The look must come before the click, which closes the box.
    sighting = ::test::WalkForMarkup();
    // Without a button nothing could be clicked, and the alert would never return. Rejecting the
    // box ends the wait, so the test fails instead of hanging.
    if (box->buttons().isEmpty()) {
      ADD_FAILURE() << "the warning has no button to answer it with";
      return box->reject();
    }
    box->buttons().front()->click();
  });
  look.start(50);
  EXPECT_EQ(verifier->ShowAuthenticAlert(), oxd::kDoNotInstall);
  // Stays empty if no tick ever saw the box; the lines below read through it.
  ASSERT_TRUE(sighting) << "the warning did not open";
  EXPECT_EQ(sighting->shown, 1);
  EXPECT_TRUE(sighting->findings.empty()) << sighting->findings.front();
}

}  // namespace
