// The source manager: finds the installed data sources and routes triplets between them and the applications.
#include <algorithm>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/twain/api/twain.h"

namespace twain {
namespace {

// The entry points into the code of the bundle, so the two are kept and copied together. The
// identity is what the source said of itself; its Id counts only once OpenSource has set it.
struct Source {
  platform::BundlePtr bundle;
  DSENTRYPROC entry = nullptr;
  TW_IDENTITY identity{};
};

// Made by MSG_OPENDSM. The identity is a copy from that moment, and callbacks get this one.
struct Application {
  TW_IDENTITY identity{};
  TW_UINT16 condition = TWCC_SUCCESS;
  std::vector<Source> listed;  // what MSG_GETNEXT has yet to give, last first
};

struct Connection {
  TW_UINT32 applicationId = 0;
  Source source;
  TW_CALLBACK callback{};
};

// The sources that can be loaded and say who they are, by the names of their bundles.
std::vector<Source> InstalledSources(TW_IDENTITY& origin) {
  std::vector<Source> sources;
  for (auto& bundle : platform::BundlesIn(platform::FolderPath(platform::Folder::kDataSources))) {
    Source source{.bundle = std::move(bundle)};
    // The order matters: the name is tested before a symbol is sought, and the entry must be bound
    // before it is called.
    if (source.bundle->FileName().ends_with(".ds") && source.bundle->Bind("DS_Entry", source.entry) &&
        source.entry(&origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) == TWRC_SUCCESS)
      sources.push_back(std::move(source));
  }
  return sources;
}

// A source or an application may call back in at any depth and close anything, so no reference into the two lists
// is used after a call out.
class SourceManager {
 public:
  TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data,
                  const void* caller) {
    const bool control = dg == DG_CONTROL;
    // Comes before the check of `origin`, because the sender is found by `caller` and `origin`
    // plays no part.
    if (control && dat == DAT_CALLBACK && msg == MSG_INVOKE_CALLBACK)
      return InvokeCallback(static_cast<TW_CALLBACK*>(data), caller);
    if (!origin) return TWRC_FAILURE;
    if (control && dat == DAT_PARENT && msg == MSG_OPENDSM) return OpenManager(*origin);

    Application* application = FindApplication(origin->Id);
    if (!application) {
      if (!control || dat != DAT_STATUS || !data) return TWRC_FAILURE;
      *static_cast<TW_STATUS*>(data) = {TWCC_SEQERROR};
      return TWRC_SUCCESS;
    }

    // Taking the condition out here makes each call start afresh, while `earlier` still holds what
    // a status request wants to know.
    const TW_UINT16 earlier = std::exchange(application->condition, TWCC_SUCCESS);
    Connection* connection = dest ? FindConnection(*origin, *dest) : nullptr;
    // A failure noted here is answered here. After a failure inside the source `earlier` is
    // TWCC_SUCCESS, so the request falls through to the source, which knows the reason.
    if (control && dat == DAT_STATUS && msg == MSG_GET && data && (earlier != TWCC_SUCCESS || !connection)) {
      *static_cast<TW_STATUS*>(data) = {earlier};
      return TWRC_SUCCESS;
    }
    if (control && dat == DAT_PARENT)
      return msg == MSG_CLOSEDSM ? CloseManager(*origin) : Fail(*origin, TWCC_BADPROTOCOL);
    if (control && dat == DAT_IDENTITY && (!dest || msg == MSG_OPENDS || msg == MSG_CLOSEDS))
      return data ? Identity(*origin, msg, *static_cast<TW_IDENTITY*>(data)) : Fail(*origin, TWCC_BADVALUE);
    if (!connection) return Fail(*origin, dest ? TWCC_BADDEST : TWCC_BADPROTOCOL);

    if (control && dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
      if (!data) return Fail(*origin, TWCC_BADVALUE);
      // One callback for each connection: registering again replaces it.
      connection->callback = *static_cast<TW_CALLBACK*>(data);
      return TWRC_SUCCESS;
    }
    // The source's result goes back unchanged and its failures are not recorded here. `connection`
    // must not be used after this call.
    return connection->source.entry(origin, dg, dat, msg, data);
  }

  // Looks the application up by its Id, so it can be used after a call out; if the application has
  // gone, only the result remains.
  TW_UINT16 Fail(const TW_IDENTITY& origin, TW_UINT16 condition) {
    if (Application* application = FindApplication(origin.Id)) application->condition = condition;
    return TWRC_FAILURE;
  }

 private:
  Application* FindApplication(TW_UINT32 id) {
    const auto found = std::ranges::find(applications_, id, [](const Application& a) { return a.identity.Id; });
    return found == applications_.end() ? nullptr : &*found;
  }

  template <typename Test>
  Connection* FindConnectionIf(Test test) {
    const auto found = std::ranges::find_if(connections_, test);
    return found == connections_.end() ? nullptr : &*found;
  }

  // Both numbers must match, so an application reaches only the sources that it opened itself.
  Connection* FindConnection(const TW_IDENTITY& origin, const TW_IDENTITY& source) {
    return FindConnectionIf([&](auto& c) { return c.applicationId == origin.Id && c.source.identity.Id == source.Id; });
  }

  TW_UINT16 OpenManager(TW_IDENTITY& origin) {
    if (FindApplication(origin.Id)) return Fail(origin, TWCC_SEQERROR);
    // Set before the copy below is made, so that the stored identity carries the Id too.
    origin.Id = ++lastId_;
    applications_.push_back({.identity = origin});
    return TWRC_SUCCESS;
  }

  TW_UINT16 CloseManager(TW_IDENTITY& origin) {
    // Open sources must go first: InvokeCallback relies on each connection's application still
    // being there.
    if (FindConnectionIf([&](auto& c) { return c.applicationId == origin.Id; })) return Fail(origin, TWCC_SEQERROR);
    applications_.remove_if([&](const Application& a) { return a.identity.Id == origin.Id; });
    origin.Id = 0;
    return TWRC_SUCCESS;
  }

  TW_UINT16 Identity(TW_IDENTITY& origin, TW_UINT16 msg, TW_IDENTITY& identity) {
    switch (msg) {
      case MSG_GETDEFAULT:
      case MSG_GETFIRST: {
        auto sources = InstalledSources(origin);
        if (sources.empty()) return Fail(origin, TWCC_NODS);
        identity = sources.front().identity;
        // Looked up anew because listing the sources called out. The first source has just been
        // given, so the rest is stored backwards: of A, B, C it keeps C, B, and MSG_GETNEXT takes
        // B, then C, off the end.
        if (Application* application = FindApplication(origin.Id); application && msg == MSG_GETFIRST)
          application->listed.assign(sources.rbegin(), sources.rend() - 1);
        return TWRC_SUCCESS;
      }
      case MSG_GETNEXT: {
        // Needs no test for null: nothing has called out since Entry found the application.
        auto& listed = FindApplication(origin.Id)->listed;
        if (listed.empty()) return TWRC_ENDOFLIST;
        identity = listed.back().identity;
        listed.pop_back();
        return TWRC_SUCCESS;
      }
      case MSG_OPENDS: return OpenSource(origin, identity);
      case MSG_CLOSEDS: return CloseSource(origin, identity);
      default: return Fail(origin, TWCC_BADPROTOCOL);
    }
  }

  TW_UINT16 OpenSource(TW_IDENTITY& origin, TW_IDENTITY& identity) {
    const auto sources = InstalledSources(origin);
    // A view into the caller's record, which must therefore stay unwritten until the search is
    // over. An empty name takes the first source.
    const std::string_view name = Text(identity.ProductName);
    const auto found =
        std::ranges::find_if(sources, [&](auto& s) { return name.empty() || Text(s.identity.ProductName) == name; });
    if (found == sources.end()) return Fail(origin, TWCC_NODS);
    // Compares bundles over all connections, so a source is open once at most, whichever
    // application asks.
    if (FindConnectionIf([&](auto& c) { return c.source.bundle == found->bundle; }))
      return Fail(origin, TWCC_MAXCONNECTIONS);

    Source source = *found;
    // Set before the call, so that the source learns the Id it will be addressed by. A failed
    // opening uses the number up.
    source.identity.Id = ++lastId_;
    if (source.entry(&origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source.identity) != TWRC_SUCCESS) {
      // The application cannot ask a source that is not open.
      TW_STATUS status{};
      source.entry(&origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
      return Fail(origin, status.ConditionCode != TWCC_SUCCESS ? status.ConditionCode : TWCC_BUMMER);
    }
    identity = source.identity;
    // Newest in front, as InvokeCallback expects when it falls back on the first.
    connections_.push_front({.applicationId = origin.Id, .source = std::move(source)});
    return TWRC_SUCCESS;
  }

  // The source's code stays loaded: it may be further up the stack, delivering a callback.
  TW_UINT16 CloseSource(TW_IDENTITY& origin, TW_IDENTITY& identity) {
    const Connection* connection = FindConnection(origin, identity);
    if (!connection) return Fail(origin, TWCC_BADDEST);
    // Copied because the next line destroys the connection. Removing it before the call means that
    // a nested close finds nothing and cannot close twice; it also means that after a failure here
    // a second try gives TWCC_BADDEST.
    const DSENTRYPROC entry = connection->source.entry;
    connections_.remove_if([&](const Connection& c) { return &c == connection; });
    const TW_UINT16 result = entry(&origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
    return result == TWRC_SUCCESS ? result : Fail(origin, TWCC_BUMMER);
  }

  // Sources send this without saying who they are, so the sender is known by where its code lies. When that tells
  // nothing, it is the source that was opened last.
  TW_UINT16 InvokeCallback(const TW_CALLBACK* request, const void* caller) {
    if (!request || connections_.empty()) return TWRC_FAILURE;
    const platform::BundlePtr sender = platform::BundleAt(caller);
    // The sender may be a bundle nested in the source's own, hence the test for a prefix. The
    // added slashes keep "/x/Scan.ds2" from matching "/x/Scan.ds".
    const Connection* connection = FindConnectionIf(
        [&](auto& c) { return sender && (sender->Path() + "/").starts_with(c.source.bundle->Path() + "/"); });
    if (!connection) connection = &connections_.front();

    // Everything needed is copied first, since the callback may close the source or the manager
    // while it runs.
    const TW_CALLBACK callback = connection->callback;
    if (!callback.CallBackProc) return TWRC_FAILURE;
    TW_IDENTITY source = connection->source.identity;
    TW_IDENTITY application = FindApplication(connection->applicationId)->identity;
    // Only the message comes from the source's request; the RefCon is the one the application
    // registered.
    return callback.CallBackProc(&source, &application, DG_CONTROL, DAT_NULL, request->Message, callback.RefCon);
  }

  // Lists, because their elements stay in place: a pointer from a Find method holds until its own
  // element is removed.
  std::list<Application> applications_;
  std::list<Connection> connections_;  // the newest first
  // Shared by applications and sources and raised before use, so the first Id is 1 and 0 can stand
  // for not open.
  TW_UINT32 lastId_ = 0;
};

}  // namespace
}  // namespace twain

TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data) {
  // Never destroyed, so that a host may close its source from a destructor of its own.
  static auto& manager = *new twain::SourceManager;
  try {
    // The return address has to be taken in this function, where it lies in the code that called
    // the manager; further in, it would lie in the manager itself.
    return manager.Entry(origin, dest, dg, dat, msg, data, __builtin_return_address(0));
  } catch (const std::bad_alloc&) {
    // Fail allocates nothing, so it still works when memory has run out.
    return origin ? manager.Fail(*origin, TWCC_LOWMEMORY) : TWRC_FAILURE;
  }
}
