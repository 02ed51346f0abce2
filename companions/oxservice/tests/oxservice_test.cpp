#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "companions/oxservice/api/oxd_interface.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::signature;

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
  EXPECT_NE(verifier->VerifySignature(), oxd::kPassed) << "no key, no pass";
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
  EXPECT_NE(other->VerifySignature(), oxd::kPassed);
  EXPECT_EQ(other->FailureReason(), "It carries no signature.");

  auto wrongKey = Verifier(signedFolder);
  ASSERT_TRUE(wrongKey->SetAuthorizedDeveloperCertificate({EncodeKey(theirs.publicKey)}));
  EXPECT_NE(wrongKey->VerifySignature(), oxd::kPassed);
  EXPECT_FALSE(wrongKey->FailureReason().empty());
}

TEST(OxService, AnswersItsWarningWithDoNotInstallWhenUnattended) {
  auto verifier = Verifier(Manuals("warned"));
  ASSERT_TRUE(verifier);
  verifier->VerifySignature();
  testing::internal::CaptureStderr();
  EXPECT_EQ(verifier->ShowAuthenticAlert(), oxd::kDoNotInstall);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("“warned” could not be confirmed"), std::string::npos) << told;
  EXPECT_NE(told.find("No maker is trusted"), std::string::npos) << told;
  EXPECT_FALSE(oxd::OxdInterface::Create(test::Component("OxService.plugin"), ""));
  EXPECT_FALSE(oxd::OxdInterface::Create((test::Home() / "None.plugin").string(), "x"));
}

}  // namespace
