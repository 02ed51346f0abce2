// The named procedures of the setup wizard: four tables, one per kind of procedure, from the names that sequence
// definitions use to functions that find the manager behind the host and call one of its state tests or actions.
#pragma once

#include <map>

#include "netsetup/framework/sequence/api/es_interfaces.h"

template <class Proc, class Manager>
class TESProcProvider {
 public:
  virtual ~TESProcProvider() = default;

  // The procedure of exactly that name (letter case counts), or null.
  virtual Proc GetProc(const char* name) const {
    if (!name) return nullptr;
    const auto found = m_ProcNamedMap.find(name);
    return found == m_ProcNamedMap.end() ? nullptr : found->second;
  }

  static Manager& GetManager(IESManagerIF& host) {
    auto* manager = static_cast<Manager*>(host.GetVoidPointer());
    if (!manager) throw ES_RESULT_NOT_FOUND;
    return *manager;
  }
  static const Manager& GetConstManager(const IESManagerIF& host) {
    const auto* manager = static_cast<const Manager*>(host.GetConstVoidPointer());
    if (!manager) throw ES_RESULT_NOT_FOUND;
    return *manager;
  }

  std::size_t size() const { return m_ProcNamedMap.size(); }

 protected:
  std::map<COVString, Proc> m_ProcNamedMap;
};

class CEFWAppSequenceManager;

class CESConditionJudgmentProcProvider : public TESProcProvider<PESConditionJudgmentProc, CEFWAppSequenceManager> {
 public:
  CESConditionJudgmentProcProvider();
};

class CESOnEnterScreenProcProvider : public TESProcProvider<PESOnEnterScreenProc, CEFWAppSequenceManager> {
 public:
  CESOnEnterScreenProcProvider();
};

class CESOnLeaveScreenProcProvider : public TESProcProvider<PESOnLeaveScreenProc, CEFWAppSequenceManager> {
 public:
  CESOnLeaveScreenProcProvider();
};

class CESOnScreenTransitionProcProvider : public TESProcProvider<PESOnScreenTransitionProc, CEFWAppSequenceManager> {
 public:
  CESOnScreenTransitionProcProvider();
};
