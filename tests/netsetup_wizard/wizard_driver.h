// The wizard without its windows: for each page that the framework says is current, it does what that page does
// (accept, search, choose and read the device, enter the values a test gives, send, wait for the device) and then
// asks for the next page, until the set-up ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netsetup/framework/api/callback.h"
#include "netsetup/framework/api/ovefw.h"

namespace wizard_test {

// What a user would enter on the pages.
struct Answers {
  std::string mac;                     // the device to choose, as the framework writes it ("02004F4C5801")
  std::string ssid;                    // a network the device lists, chosen by name; empty for a wired set-up
  std::string key;                     // its key, when it has security
  std::string address, mask, gateway;  // a fixed address; empty for an automatic one
  std::string password;                // the device's administrator password
  int cancelOn = -1;                   // the page on which the user presses Cancel; on the search page, while searching
  int backOn = -1;                     // the page on which the user presses Back once, before entering anything
};

// Reports of the framework, waited for with a bound.
class Reports : public IOVEFWCallbackIF {
 public:
  void OnInitialize(_OVEFW_RESULT result) override { Add("Initialize", {}, result); }
  void OnTerminate() override { Add("Terminate", {}, 0); }
  void OnProbe(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, bool, bool) override { Add("Probe", mac, 0); }
  void OnGetDetail(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Add("GetDetail", mac, result);
  }
  void OnGetWirelessLANInfo(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Add("GetWirelessLANInfo", mac, result);
  }
  void OnCheckPassword(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Add("CheckPassword", mac, result);
  }
  void OnSetDetail(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Add("SetDetail", mac, result);
  }
  void OnRebootPolling(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result, bool) override {
    Add("RebootPolling", mac, result);
  }

  // The result of the first report of that kind (for that device, when one is named) after `from`; -1 when none
  // came within the bound.
  int Await(const std::string& kind, const std::string& mac, std::size_t from,
            std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  std::size_t Count() const;
  // How many reports of that kind came.
  std::size_t Count(const std::string& kind) const;

 private:
  struct Report {
    std::string kind, mac;
    int result;
  };
  void Add(const char* kind, const COVString& mac, int result);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Report> reports_;
};

// A row of the network name page: a network the device can join, as the page lists it.
struct Network {
  std::string name;
  int communicationMode;  // 1 infrastructure, 0 ad hoc
  int securityMode;       // the page's code: 0 none, 1 and 2 WEP, 3 to 5 WPA kinds

  bool operator==(const Network&) const = default;
};

class WizardDriver {
 public:
  WizardDriver(COVEFW& fw, const Reports& reports, Answers answers)
      : fw_(fw), reports_(reports), answers_(std::move(answers)) {}

  // Walks from the current page until a last page (done or failed), the page to cancel on, or a page that the
  // driver cannot act on; the page it stopped on. Every page passed is in Pages(), the one gone back from included.
  int Run(int maxPages = 40);
  const std::vector<int>& Pages() const { return pages_; }
  // The pages passed on which Cancel was enabled as the page came up.
  const std::vector<int>& CancelOffered() const { return cancelOffered_; }
  // Whether the walk ended as the window ends on Cancel: the framework shut down.
  bool Cancelled() const { return cancelled_; }
  // The networks that the network name page listed, infrastructure first, each kind in the device's order.
  const std::vector<Network>& Networks() const { return networks_; }
  // What went wrong on the way, empty when nothing did.
  const std::string& Trouble() const { return trouble_; }

 private:
  bool Act(int page);  // false when the page's work failed
  bool Search();
  bool ChooseDevice();
  bool ChooseNetwork();
  bool EnterKey();
  bool EnterAddress();
  bool Send();
  bool Poll();
  bool Cancel(int page);
  bool Set(const char* key, const std::string& value);
  bool Fail(std::string why);

  COVEFW& fw_;
  const Reports& reports_;
  const Answers answers_;
  std::vector<int> pages_;
  std::vector<int> cancelOffered_;
  bool cancelled_ = false;
  bool wentBack_ = false;
  std::vector<Network> networks_;
  std::string trouble_;
};

}  // namespace wizard_test
